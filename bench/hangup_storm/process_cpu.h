#pragma once

#include <QtGlobal>

/// The CPU time (user + system) another process has used so far, from /proc/PID/stat, and
/// how long its main thread has waited for a CPU while ready to run (/proc/PID/schedstat).
class ProcessCpu
{
public:
    explicit ProcessCpu(qint64 pid);

    /// Milliseconds of CPU time; -1 when the process is gone.
    double usedMs() const;
    /// Milliseconds the main thread was runnable but not running; -1 when unreadable.
    double waitingMs() const;

private:
    qint64 m_pid;
};
