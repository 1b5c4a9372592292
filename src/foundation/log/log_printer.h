#pragma once

#include "foundation/log/log_entry.h"

#include <QStringList>

#include <chrono>

/// Renders a log entry into the lines of a box: optional error text, optional stack
/// frames, the time and the message, each line coloured with the level's ANSI colour.
class LogPrinter
{
public:
    struct Options
    {
        /// Frames printed for entries without an error text (0 = none).
        int stackDepth = 0;
        /// Frames printed for entries that carry an error text.
        int errorStackDepth = 8;
        /// Width of the borders, corner included.
        int lineWidth = 120;
    };

    /// `startTime` is the origin of the elapsed-time part of every time line.
    LogPrinter(Options options, std::chrono::system_clock::time_point startTime);

    QStringList render(const LogEntry &entry) const;

    /// Frames whose function names contain one of these belong to the logging machinery
    /// and are left out of printed stacks.
    static QStringList machineryMarkers();
    /// The emoji that leads every message line of the level ("" for trace).
    static QString emoji(LogLevel level);
    /// The 256-colour ANSI number of the level, or -1 when its lines stay uncoloured.
    static int colour(LogLevel level);

private:
    QStringList _stackLines(const LogEntry &entry) const;
    static QStringList _callerFrames();
    static bool _isMachinery(const QString &frame);
    QString _timeText(std::chrono::system_clock::time_point time) const;
    static QString _coloured(LogLevel level, const QString &line);

    Options m_options;
    std::chrono::system_clock::time_point m_startTime;
};
