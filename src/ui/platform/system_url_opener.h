#pragma once

#include "ui/platform/url_opener.h"

/// Opens addresses through the desktop's URL handler (the default browser for web addresses).
class SystemUrlOpener : public UrlOpener
{
public:
    void open(const QUrl &url) override;
};
