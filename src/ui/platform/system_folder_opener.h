#pragma once

#include "ui/platform/folder_opener.h"

/// Opens folders in Windows Explorer on Windows and through the desktop's URL handler elsewhere.
class SystemFolderOpener : public FolderOpener
{
public:
    void open(const QString &folder) override;
};
