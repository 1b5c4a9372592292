/*
 * Rebuilds log records from lines by following the box-drawing border each one starts with.
 * `Grouping` keeps one open record: borders open and close it, side lines fill it, and an unboxed
 * line closes it and forms a record of its own. Within a box, the content's shape and what was
 * already collected decide which field a line goes to.
 */
#include "ui/features/admin/log_record_parser.h"

#include "foundation/log/log_printer.h"
#include "ui/features/admin/log_line_style.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QChar TopCorner(u'┌');
const QChar BottomCorner(u'└');
const QChar Divider(u'├');
const QChar Side(u'│');

/// A message line starts with the level's symbol and a space; a trace line has no symbol.
std::optional<std::pair<LogLevel, QString>> messageLine(const QString &content)
{
    for (const LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Fatal}) {
        QString symbol = LogPrinter::emoji(level);
        // Editors and terminals may drop the variation selector after ⚠.
        const QString bare = QString(symbol).remove(QChar(0xFE0F));
        // Both spellings are tried, and the prefix's own length is cut off, so the text starts
        // right after the space in either case.
        for (const QString &prefix : {symbol + QLatin1Char(' '), bare + QLatin1Char(' ')}) {
            if (content.startsWith(prefix))
                return std::pair(level, content.mid(prefix.size()));
        }
    }
    return std::nullopt;
}

const QRegularExpression &timeLinePattern()
{
    // Matches for example "12:34:56.789 (+0:00:01.000)" and captures "12:34:56.789".
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}:\\d{2}:\\d{2}\\.\\d{3}) \\(\\+.*\\)$"));
    return pattern;
}

const QRegularExpression &framePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^#\\d+ "));
    return pattern;
}

class Grouping
{
public:
    void add(const QString &line)
    {
        // A top border also closes a record whose bottom border never came, so that record is
        // kept.
        if (line.startsWith(TopCorner)) {
            _close();
            m_open = LogRecord();
            m_isOpen = true;
            m_open.lines << line;
            return;
        }
        if (line.startsWith(BottomCorner) || line.startsWith(Divider)) {
            _record().lines << line;
            if (line.startsWith(BottomCorner))
                _close();
            return;
        }
        if (line.startsWith(Side)) {
            LogRecord &record = _record();
            record.lines << line;
            // "│ #0   main" yields "#0   main"; a side line without the space loses only the
            // border.
            _addContent(record, line.mid(line.startsWith(QStringLiteral("│ ")) ? 2 : 1));
            return;
        }
        _close();
        LogRecord single;
        single.level = LogLineStyle::level(line);
        single.message << line;
        single.lines << line;
        m_records << single;
    }

    QList<LogRecord> finish()
    {
        // The lines may end inside a box; the record open at that point is still delivered.
        _close();
        return m_records;
    }

private:
    /// The open record; a box line with none open continues an entry that began earlier.
    LogRecord &_record()
    {
        if (!m_isOpen) {
            m_open = LogRecord();
            m_isOpen = true;
            // Only a box line with no record before it can belong to an entry begun earlier; after
            // a finished record the same line opens one that is not marked cut.
            m_open.cut = m_records.isEmpty();
        }
        return m_open;
    }

    static void _addContent(LogRecord &record, const QString &content)
    {
        if (const auto message = messageLine(content)) {
            record.level = message->first;
            record.message << message->second;
            return;
        }
        // The position tells unmarked lines apart: before the time line or a message they are
        // time, frame or failure text, afterwards they are message text.
        const bool pastTime = !record.timeLine.isEmpty() || !record.message.isEmpty();
        if (!pastTime) {
            const QRegularExpressionMatch time = timeLinePattern().match(content);
            if (time.hasMatch()) {
                record.timeLine = content;
                record.time = time.captured(1);
            } else if (framePattern().match(content).hasMatch()) {
                // Tested after the time line and before the fallback, so whatever is neither a
                // time nor a "#0 " style frame counts as failure text.
                record.stack << content;
            } else {
                record.error << content;
            }
            return;
        }
        // A trace line: the symbol is empty and leaves its space.
        record.level = LogLevel::Trace;
        record.message << (content.startsWith(QLatin1Char(' ')) ? content.mid(1) : content);
    }

    void _close()
    {
        if (m_isOpen)
            m_records << m_open;
        m_isOpen = false;
    }

    QList<LogRecord> m_records;
    // Not a std::optional: GCC's -O3 takes its payload for uninitialised when copied.
    LogRecord m_open;
    bool m_isOpen = false;
};

} // namespace

QList<LogRecord> LogRecordParser::parse(const QStringList &lines)
{
    Grouping grouping;
    for (const QString &line : lines)
        grouping.add(line);
    return grouping.finish();
}
