#pragma once

#include <QString>

/// The computer's name as the network knows it.
class HostName
{
public:
    /// The host name of this computer (the NetBIOS/DNS name on Windows).
    static QString current();
};
