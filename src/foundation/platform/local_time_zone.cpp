/*
 * Points the C library at the system's zone file through TZ.
 */
#include "foundation/platform/local_time_zone.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QFileInfo>

#include <ctime>
#endif

void LocalTimeZone::loadOnce()
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    // The leading colon marks a file name, not a written-out zone rule.
    qputenv("TZ", ":/etc/localtime");
    tzset();
#endif
}
