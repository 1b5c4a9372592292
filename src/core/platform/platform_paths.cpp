#include "core/platform/platform_paths.h"

#include <QStandardPaths>

QString PlatformPaths::applicationDataDirectory()
{
    // AppLocalDataLocation is the per-user, non-roaming folder on Windows
    // (%LOCALAPPDATA%/<app>) and $XDG_DATA_HOME/<app> on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}
