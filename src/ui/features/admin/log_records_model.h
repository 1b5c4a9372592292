#pragma once

#include "ui/features/admin/log_line_style.h"
#include "ui/features/admin/log_record.h"
#include "ui/features/admin/log_record_filter.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QStringList>

/// The log entries the viewer lists, as a tree: one row per entry that the filter lets
/// through (time, level icon, message), and folded under it the rest of its message, the
/// failure's text and the stack frames, one row per line in the message column.
class LogRecordsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, LevelColumn, MessageColumn, ColumnCount };

    LogRecordsModel(Theme theme, QFont font, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setRecords(QList<LogRecord> records);
    void setFilter(LogRecordFilter filter);
    const LogRecordFilter &filter() const { return m_filter; }

    /// The entry of a row or of a line folded under it.
    const LogRecord &record(const QModelIndex &index) const;
    /// The entry's row in the list (column 0); invalid for an invalid index.
    QModelIndex entryIndex(const QModelIndex &index) const;
    /// The file's lines of the entries of these rows, each entry once, in list order.
    QString linesOf(const QModelIndexList &indexes) const;

private:
    /// No entry: the rows of entries have this as their internal id.
    static constexpr quintptr EntryRow = 0;

    /// The lines folded under an entry.
    static QStringList _details(const LogRecord &record);
    void _applyFilter();

    LogLineStyle m_style;
    Theme m_theme;
    QFont m_font;
    QList<LogRecord> m_records;
    QStringList m_searchable;
    LogRecordFilter m_filter;
    /// Positions in m_records of the listed entries.
    QList<int> m_shown;
    QList<QStringList> m_details;
    QIcon m_icons[4];
};
