#include "process_cpu.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

ProcessCpu::ProcessCpu(qint64 pid)
    : m_pid(pid)
{
}

double ProcessCpu::usedMs() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields are counted from its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const double ticks = double(fields.value(11).toLongLong() + fields.value(12).toLongLong());
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpu::waitingMs() const
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(m_pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    // "time on a CPU" "time waiting on a run queue" "time slices", in nanoseconds.
    return double(schedstat.readAll().split(' ').value(1).toLongLong()) / 1e6;
}
