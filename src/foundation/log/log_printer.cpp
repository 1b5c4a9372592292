/*
 * Renders an entry as a box of text lines: error text and stack frames when there are any, then
 * the time and the message. When the caller supplied no stack, the printer captures the current
 * one and cuts the logging code's own frames off it, which works by the class names in
 * machineryMarkers(). Colour is applied last, line by line.
 */
#include "foundation/log/log_printer.h"

#include <QDateTime>

#include <algorithm>

namespace {

const QString VerticalLine = QStringLiteral("│ ");

} // namespace

LogPrinter::LogPrinter(Options options, std::chrono::system_clock::time_point startTime)
    : m_options(options)
    , m_startTime(startTime)
{
}

QStringList LogPrinter::render(const LogEntry &entry) const
{
    // The corner character takes one column: a width of 80 gives a corner and 79 dashes. A width
    // of 0 or less leaves the corner alone.
    const int fill = qMax(0, m_options.lineWidth - 1);
    const QString topBorder = QStringLiteral("┌") + QString(fill, QChar(0x2500));
    const QString middleBorder = QStringLiteral("├") + QString(fill, QChar(0x2504));
    const QString bottomBorder = QStringLiteral("└") + QString(fill, QChar(0x2500));

    QStringList lines;
    lines << topBorder;
    if (entry.error) {
        for (const QString &line : entry.error->split(QLatin1Char('\n')))
            lines << VerticalLine + line;
        lines << middleBorder;
    }
    const QStringList stackLines = _stackLines(entry);
    if (!stackLines.isEmpty()) {
        for (const QString &line : stackLines)
            lines << VerticalLine + line;
        lines << middleBorder;
    }
    lines << VerticalLine + _timeText(entry.time) << middleBorder;
    const QString messagePrefix = VerticalLine + emoji(entry.level) + QLatin1Char(' ');
    // Each line of a message repeats the emoji. Trace has none, so its lines start with the bar
    // and an extra space.
    for (const QString &line : entry.message.split(QLatin1Char('\n')))
        lines << messagePrefix + line;
    lines << bottomBorder;

    // Every line gets its own colour start and reset, so each can be written on its own without
    // colouring what follows it.
    for (QString &line : lines)
        line = _coloured(entry.level, line);
    return lines;
}

QStringList LogPrinter::machineryMarkers()
{
    // These must match the class names as they appear in frame texts; after a rename the logging
    // frames would show up in the entries.
    return {QStringLiteral("LogService::"), QStringLiteral("LogPipeline::"), QStringLiteral("LogPrinter::")};
}

QString LogPrinter::emoji(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return {};
    case LogLevel::Debug:
        return QStringLiteral("🐛");
    case LogLevel::Info:
        return QStringLiteral("💡");
    case LogLevel::Warning:
        return QStringLiteral("⚠\uFE0F");
    case LogLevel::Error:
        return QStringLiteral("⛔");
    case LogLevel::Fatal:
        return QStringLiteral("👾");
    }
    return {};
}

int LogPrinter::colour(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return 244;
    case LogLevel::Debug:
        // A negative number makes _coloured return the line without escape codes.
        return -1;
    case LogLevel::Info:
        return 12;
    case LogLevel::Warning:
        return 208;
    case LogLevel::Error:
        return 196;
    case LogLevel::Fatal:
        return 199;
    }
    return -1;
}

QStringList LogPrinter::_stackLines(const LogEntry &entry) const
{
    // An entry with an error has its own depth limit; 0 or less leaves the stack section out.
    const int depth = entry.error ? m_options.errorStackDepth : m_options.stackDepth;
    if (depth <= 0)
        return {};
    // Without a caught stack the entry shows where it was logged from.
    const QStringList frames = entry.stackTrace ? entry.stackTrace->frames() : _callerFrames();
    QStringList lines;
    for (const QString &frame : frames) {
        // Counts the frames kept, not those looked at, so skipped frames use up no depth and the
        // numbers run on from #0 without gaps.
        if (lines.size() >= depth)
            break;
        if (frame.trimmed().isEmpty() || _isMachinery(frame))
            continue;
        // The frame is filled in last, so a "%1" inside its text is not taken for a placeholder.
        lines << QStringLiteral("#%1   %2").arg(lines.size()).arg(frame);
    }
    return lines;
}

QStringList LogPrinter::_callerFrames()
{
    const QStringList frames = StackTrace::current().frames();
    // Everything inside the first run of logging frames is ours, and so is whatever lies
    // below it (a sanitizer's interceptor of the stack capture shows up there unnamed).
    qsizetype first = 0;
    // With frames capture, LogPrinter::a, LogPipeline::b, LogService::c, main, this stops at index
    // 1 and the second loop at index 4, leaving only main.
    while (first < frames.size() && !_isMachinery(frames[first]))
        ++first;
    // No logging frame was recognised, for instance when frames carry no function names, so
    // nothing can be cut off reliably.
    if (first == frames.size())
        return frames;
    qsizetype callers = first;
    while (callers < frames.size() && _isMachinery(frames[callers]))
        ++callers;
    return frames.mid(callers);
}

bool LogPrinter::_isMachinery(const QString &frame)
{
    static const QStringList markers = machineryMarkers();
    return std::any_of(markers.cbegin(), markers.cend(), [&frame](const QString &marker) { return frame.contains(marker); });
}

QString LogPrinter::_timeText(std::chrono::system_clock::time_point time) const
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
    const QString clock = QDateTime::fromMSecsSinceEpoch(sinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz"));

    auto elapsed = duration_cast<microseconds>(time - m_startTime).count();
    // An entry can be older than the start time. The sign is split off first, because the
    // remainder of a negative number is negative and would spoil each field.
    const QString sign = elapsed < 0 ? QStringLiteral("-") : QString();
    elapsed = elapsed < 0 ? -elapsed : elapsed;
    // 3,723,000,045 microseconds give 45 micros, 3 seconds, 2 minutes and 1 hour, shown as
    // "+1:02:03.000045". Hours are neither padded nor wrapped at 24.
    const qint64 micros = elapsed % 1'000'000;
    const qint64 seconds = (elapsed / 1'000'000) % 60;
    const qint64 minutes = (elapsed / 60'000'000) % 60;
    const qint64 hours = elapsed / 3'600'000'000LL;
    return QStringLiteral("%1 (+%2%3:%4:%5.%6)")
        .arg(clock, sign)
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

QString LogPrinter::_coloured(LogLevel level, const QString &line)
{
    const int number = colour(level);
    if (number < 0)
        return line;
    // Selects a foreground colour of the 256-colour palette, 12 for Info, and resets it after the
    // line. The number is filled in before the line is appended, so placeholders in the log text
    // stay untouched.
    return QStringLiteral("\x1B[38;5;%1m").arg(number) + line + QStringLiteral("\x1B[0m");
}
