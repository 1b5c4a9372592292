#pragma once

#include <QString>

/// Where the platform keeps per-user application data. Windows: the per-user application
/// data folder of the program; elsewhere the XDG data location, so XDG_DATA_HOME isolates a run.
class PlatformPaths
{
public:
    static QString applicationDataDirectory();
};
