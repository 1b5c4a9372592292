#pragma once

#include <QtGlobal>

/// Facts about another process read from /proc: its resident size, its peak resident size
/// and its open file descriptors.
class ProcessMemory
{
public:
    explicit ProcessMemory(qint64 pid);

    /// VmRSS in KiB; -1 when the process is gone.
    qint64 residentKb() const;
    /// VmHWM (peak resident size) in KiB; -1 when the process is gone.
    qint64 peakKb() const;
    /// Sets the peak resident size to the current one; false where the kernel refuses.
    bool resetPeak() const;
    /// Open file descriptors (sockets included); -1 when unreadable.
    int openDescriptors() const;

private:
    qint64 _statusKb(const char *field) const;

    qint64 m_pid;
};
