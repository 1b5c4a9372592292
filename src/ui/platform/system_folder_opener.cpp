#include "ui/platform/system_folder_opener.h"

#include "foundation/log/log_service.h"

#ifdef Q_OS_WIN
#include <QDir>
#include <QProcess>
#include <QStringList>
#else
#include <QDesktopServices>
#include <QUrl>
#endif

void SystemFolderOpener::open(const QString &folder)
{
#ifdef Q_OS_WIN
    // Explorer stays open after the window is done with it, so it is started detached and
    // never waited for; it accepts only backslashes in the path.
    const bool started =
        QProcess::startDetached(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(folder)});
#else
    const bool started = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
    // The user sees whether a window appeared; the log keeps the reason when none did.
    if (!started)
        LogService::w(QStringLiteral("Could not open the folder %1").arg(folder));
}
