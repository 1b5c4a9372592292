/*
 * Presents log records as a tree of two levels: a row per accepted record, and below it the lines
 * folded away. `m_shown` maps view rows to positions in `m_records`, and `m_details` holds the
 * folded lines under the same view row. `setRecords` and `setFilter` both end in `_applyFilter`,
 * which rebuilds the two lists together, so they stay in step. An index finds its record through
 * its internal id, not through a pointer.
 */
#include "ui/features/admin/log_records_model.h"

#include "ui/widgets/icons.h"


#include <algorithm>

namespace {

Icon glyphOf(LogRecordFilter::Group group)
{
    switch (group) {
    case LogRecordFilter::Group::Errors:
        return Icon::Error;
    case LogRecordFilter::Group::Warnings:
        return Icon::Warning;
    case LogRecordFilter::Group::Info:
        return Icon::Info;
    case LogRecordFilter::Group::Debug:
        return Icon::BugReport;
    }
    return Icon::Info;
}

// Gives a representative level per group so that the icon takes its colour from the same style as
// the text.
LogLevel levelOf(LogRecordFilter::Group group)
{
    switch (group) {
    case LogRecordFilter::Group::Errors:
        return LogLevel::Error;
    case LogRecordFilter::Group::Warnings:
        return LogLevel::Warning;
    case LogRecordFilter::Group::Info:
        return LogLevel::Info;
    case LogRecordFilter::Group::Debug:
        return LogLevel::Debug;
    }
    return LogLevel::Info;
}

} // namespace

LogRecordsModel::LogRecordsModel(Theme theme, QFont font, QObject *parent)
    : QAbstractItemModel(parent)
    , m_style(theme)
    , m_theme(std::move(theme))
    , m_font(std::move(font))
{
    for (const LogRecordFilter::Group group : {LogRecordFilter::Group::Errors, LogRecordFilter::Group::Warnings,
                                               LogRecordFilter::Group::Info, LogRecordFilter::Group::Debug}) {
        // Info entries are the many: their icon stays quiet.
        const QColor colour = group == LogRecordFilter::Group::Info ? m_theme.accent : m_style.color(levelOf(group));
        // The icons are made once and looked up by the group's numeric value, so the array must
        // cover each enumerator.
        m_icons[static_cast<int>(group)] = Icons::icon(glyphOf(group), colour);
    }
}

QModelIndex LogRecordsModel::index(int row, int column, const QModelIndex &parent) const
{
    // `rowCount` gives 0 for a folded line and for columns other than the first, so this test also
    // refuses a third tree level.
    if (row < 0 || column < 0 || column >= ColumnCount || row >= rowCount(parent))
        return {};
    // A folded line carries its entry's row (plus one) as its internal id.
    return createIndex(row, column, parent.isValid() ? static_cast<quintptr>(parent.row() + 1) : EntryRow);
}

QModelIndex LogRecordsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == EntryRow)
        return {};
    // Undoes the encoding in `index`: a line folded under entry row 3 carries the id 4, which
    // leads back to row 3, column 0.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, EntryRow);
}

int LogRecordsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_shown.size());
    // Children hang from the first column of an entry only, as Qt's tree models expect.
    if (parent.internalId() != EntryRow || parent.column() != 0)
        return 0;
    return static_cast<int>(m_details.at(parent.row()).size());
}

int LogRecordsModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant LogRecordsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const LogRecord &entry = record(index);
    if (role == Qt::FontRole)
        return m_font;

    if (index.internalId() != EntryRow) {
        if (index.column() != MessageColumn)
            return {};
        // The id less one is the entry's view row, which indexes `m_details` directly, without
        // going through `m_shown`.
        const QString &line = m_details.at(index.internalId() - 1).at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return line;
        // With 3 message lines and 2 failure lines the frames start at row 2 + 2 = 4: rows 0 to 3
        // take the level's colour, later ones are muted. The lower bound of 0 covers a record
        // without a message.
        case Qt::ForegroundRole: {
            // The folded lines are the rest of the message, the failure, then the frames.
            const qsizetype framesFrom = qMax<qsizetype>(entry.message.size() - 1, 0) + entry.error.size();
            return index.row() >= framesFrom ? m_theme.textMuted : m_style.color(entry.level);
        }
        default:
            return {};
        }
    }

    const LogRecordFilter::Group group = LogRecordFilter::groupOf(entry.level);
    switch (index.column()) {
    case TimeColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return entry.time;
        if (role == Qt::ToolTipRole && !entry.timeLine.isEmpty())
            return entry.timeLine;
        if (role == Qt::ForegroundRole)
            return m_theme.textMuted;
        return {};
    case LevelColumn:
        if (role == Qt::DecorationRole)
            return m_icons[static_cast<int>(group)];
        return {};
    case MessageColumn:
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // A cut record may have no message; `value` then gives an empty string where `at`
            // would fail.
            return entry.message.value(0);
        case Qt::ToolTipRole:
            return (entry.message + entry.error).join(QLatin1Char('\n'));
        case Qt::ForegroundRole:
            return m_style.color(entry.level);
        default:
            return {};
        }
    default:
        return {};
    }
}

void LogRecordsModel::setRecords(QList<LogRecord> records)
{
    m_records = std::move(records);
    m_searchable.clear();
    m_searchable.reserve(m_records.size());
    // The folded text is made once per record, at the same position as the record, so a changed
    // search does not fold everything again.
    for (const LogRecord &entry : std::as_const(m_records))
        m_searchable.append(LogRecordFilter::searchable(entry));
    _applyFilter();
}

void LogRecordsModel::setFilter(LogRecordFilter filter)
{
    m_filter = std::move(filter);
    _applyFilter();
}

// Needs a valid index of the current list. The reference points into `m_records` and must not be
// kept across `setRecords`.
const LogRecord &LogRecordsModel::record(const QModelIndex &index) const
{
    const int row = index.internalId() == EntryRow ? index.row() : static_cast<int>(index.internalId() - 1);
    return m_records.at(m_shown.at(row));
}

QModelIndex LogRecordsModel::entryIndex(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // Any column of an entry leads to its first one, so the result is also the index its folded
    // lines have as parent.
    return index.internalId() == EntryRow ? index.siblingAtColumn(0) : parent(index);
}

QString LogRecordsModel::linesOf(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        const QModelIndex entry = entryIndex(index);
        if (entry.isValid())
            rows.append(entry.row());
    }
    // Several cells or folded lines of one entry give the same row: 4, 1, 4 becomes 1, 4. Each
    // entry is thus copied once, in the order of the list and not of the selection.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList lines;
    for (const int row : std::as_const(rows))
        lines += m_records.at(m_shown.at(row)).lines;
    return lines.join(QLatin1Char('\n'));
}

QStringList LogRecordsModel::_details(const LogRecord &record)
{
    // The first message line is left out because the entry's own row shows it; `data` relies on
    // this order to find where the frames begin.
    return record.message.mid(1) + record.error + record.stack;
}

void LogRecordsModel::_applyFilter()
{
    // At most 500 lines of file: the list is simply rebuilt.
    beginResetModel();
    m_shown.clear();
    m_details.clear();
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_filter.accepts(m_records.at(i), m_searchable.at(i))) {
            // If records 0 and 2 are accepted, view row 1 stands for record 2; both lists must
            // grow in the same step.
            m_shown.append(i);
            m_details.append(_details(m_records.at(i)));
        }
    }
    // The reset makes views drop their old indexes, whose rows and ids may now stand for other
    // entries.
    endResetModel();
}
