#pragma once

/// Ends the process once it has shut down everything of its own.
class ProcessEnd
{
public:
    /// On Windows the process ends here, with `code`, without the exit work of the C runtime
    /// and the DLLs: that exit first stops every thread the process still has wherever it is
    /// (also threads that the system and libraries started for themselves), and a lock that
    /// one of them held then keeps the exit waiting for ever. Standard output and standard
    /// error are flushed first. Elsewhere it only returns `code`, for main to return.
    static int afterShutdown(int code);
};
