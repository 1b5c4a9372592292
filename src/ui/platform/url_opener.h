#pragma once

#include <QUrl>

/// Opens an address in the default browser. Screens hold this interface so that tests can see
/// what would be opened without starting a browser.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    /// Asks the desktop to open `url`; returns at once and reports no outcome.
    virtual void open(const QUrl &url) = 0;
};
