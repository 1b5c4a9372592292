#pragma once

#include <QString>

class DataLayout;

/// Where the shared VDDS-media registry (vdds_mmi.ini) lies: the file through which
/// practice-management programs and imaging systems find each other.
class VddsRegistryFile
{
public:
    /// C:\Windows\vdds_mmi.ini on Windows, where every VDDS-media program looks for it;
    /// elsewhere vdds_mmi.ini in the application data directory.
    static QString path(const DataLayout &layout);
};
