#pragma once

#include <QString>

/// Where the platform keeps per-user application data. Windows: the program's folder in
/// %LOCALAPPDATA%, so that variable isolates a run; elsewhere the XDG data location, so
/// XDG_DATA_HOME does.
class PlatformPaths
{
public:
    static QString applicationDataDirectory();
};
