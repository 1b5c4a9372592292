/*
 * Reads single fields of /proc/PID/status and counts the entries of /proc/PID/fd anew on each
 * call, keeping nothing but the pid.
 */
#include "process_memory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

ProcessMemory::ProcessMemory(qint64 pid)
    : m_pid(pid)
{
}

qint64 ProcessMemory::residentKb() const
{
    return _statusKb("VmRSS");
}

qint64 ProcessMemory::peakKb() const
{
    return _statusKb("VmHWM");
}

bool ProcessMemory::resetPeak() const
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(m_pid));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

int ProcessMemory::openDescriptors() const
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(m_pid));
    if (!descriptors.exists())
        return -1;
    // Links to sockets and pipes lead to no ordinary file, so QDir lists them only with the System
    // filter.
    return static_cast<int>(descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

qint64 ProcessMemory::_statusKb(const char *field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS: 2048 kB" gives 2048; the colon in the prefix rules out longer
        // field names.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
