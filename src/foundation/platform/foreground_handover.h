#pragma once

#include <QtGlobal>

/// Lets another process bring its window to the front. Windows gives the foreground only to
/// the process that has it, or to one that process allowed: a second start (which the user
/// just launched, so it may) allows the running program before asking it to show itself.
class ForegroundHandover
{
public:
    ForegroundHandover() = delete;

    /// Allows the process `processId` to take the foreground; true when the system agreed.
    /// Elsewhere than on Windows a window may always be raised, and this does nothing and
    /// returns true.
    static bool allow(qint64 processId);
};
