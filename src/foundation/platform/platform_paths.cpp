#include "foundation/platform/platform_paths.h"

#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QDir>
#endif

QString PlatformPaths::applicationDataDirectory()
{
#ifdef Q_OS_WIN
    // Every Windows session sets LOCALAPPDATA to the user's non-roaming folder; a caller that
    // sets it itself (a test, a service wrapper) chooses another, as XDG_DATA_HOME does on Linux.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return QDir(QDir::fromNativeSeparators(local)).filePath(QCoreApplication::applicationName());
#endif
    // AppLocalDataLocation is the per-user, non-roaming folder on Windows
    // (%LOCALAPPDATA%/<app>) and $XDG_DATA_HOME/<app> on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}
