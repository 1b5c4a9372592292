/*
 * Takes the name from QSysInfo and keeps no copy here.
 */
#include "foundation/platform/host_name.h"

#include <QSysInfo>

QString HostName::current()
{
    return QSysInfo::machineHostName();
}
