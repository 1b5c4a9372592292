#pragma once

#include "core/platform/file_picker.h"

/// Picks a file with the platform's file dialog, opened window-modal and awaited: no nested
/// event loop runs while it is open.
class DialogFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, QString initialDirectory, QStringList extensions,
                                                 QWidget *parent) override;
};
