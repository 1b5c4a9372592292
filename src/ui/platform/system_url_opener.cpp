#include "ui/platform/system_url_opener.h"

#include "foundation/log/log_service.h"

#include <QDesktopServices>

void SystemUrlOpener::open(const QUrl &url)
{
    // The user sees whether a browser appeared; the log keeps the reason when none did.
    if (!QDesktopServices::openUrl(url))
        LogService::w(QStringLiteral("Could not open the address %1").arg(url.toString()));
}
