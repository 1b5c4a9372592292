#pragma once

#include "foundation/utils/search_text.h"
#include "ui/features/admin/log_record.h"

#include <QSet>
#include <QString>

/// Which log entries the viewer lists: those of the levels shown ("Fehler", "Warnungen",
/// "Info", "Debug") that hold every word searched for in their time, message, failure or
/// stack (SearchText).
class LogRecordFilter
{
public:
    /// The levels as the viewer offers them: fatal entries count as errors, trace as debug.
    enum class Group { Errors, Warnings, Info, Debug };

    static Group groupOf(LogLevel level);
    /// The text a record is searched in, folded.
    static QString searchable(const LogRecord &record);

    /// Every group shown, nothing searched.
    LogRecordFilter();

    void setShown(Group group, bool shown);
    bool isShown(Group group) const { return m_shown.contains(group); }
    void setSearch(const QString &needle) { m_search = SearchText(needle); }

    /// `folded` is searchable(record).
    bool accepts(const LogRecord &record, const QString &folded) const;

private:
    QSet<Group> m_shown;
    SearchText m_search;
};
