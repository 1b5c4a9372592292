#pragma once

#include "foundation/log/log_level.h"

#include <QString>
#include <QStringList>

/// One entry of the log file as the log viewer lists it: when, how severe, what it says, the
/// failure it reports with the stack where that was caught, and the file's own lines of it.
struct LogRecord
{
    /// The wall-clock part of the entry's time line ("HH:mm:ss.zzz"); empty when the file
    /// shows none for it.
    QString time;
    /// The whole time line, with the time since the start.
    QString timeLine;
    LogLevel level = LogLevel::Info;
    /// The message, one text per line; never empty for a complete entry.
    QStringList message;
    /// The text of the failure the entry reports, one text per line.
    QStringList error;
    /// Stack frames as printed ("#0   …").
    QStringList stack;
    /// The entry's lines as the file holds them.
    QStringList lines;
    /// The entry began before the part of the file that was read.
    bool cut = false;

    bool operator==(const LogRecord &) const = default;
};
