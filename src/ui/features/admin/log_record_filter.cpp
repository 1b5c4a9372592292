/*
 * Decides whether a log record is listed: its level's group must be shown and its folded text must
 * match the search. The caller folds that text with `searchable` and passes it in, so it can be
 * kept between filter changes.
 */
#include "ui/features/admin/log_record_filter.h"

LogRecordFilter::Group LogRecordFilter::groupOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Fatal:
    case LogLevel::Error:
        return Group::Errors;
    case LogLevel::Warning:
        return Group::Warnings;
    case LogLevel::Info:
        return Group::Info;
    case LogLevel::Debug:
    case LogLevel::Trace:
        return Group::Debug;
    }
    return Group::Info;
}

QString LogRecordFilter::searchable(const LogRecord &record)
{
    // The line breaks between the parts keep the end of one from running into the start of the
    // next.
    return SearchText::fold(QStringList{record.time, record.message.join(QLatin1Char('\n')),
                                        record.error.join(QLatin1Char('\n')), record.stack.join(QLatin1Char('\n'))}
                                .join(QLatin1Char('\n')));
}

LogRecordFilter::LogRecordFilter()
    : m_shown{Group::Errors, Group::Warnings, Group::Info, Group::Debug}
{
}

void LogRecordFilter::setShown(Group group, bool shown)
{
    if (shown)
        m_shown.insert(group);
    else
        m_shown.remove(group);
}

bool LogRecordFilter::accepts(const LogRecord &record, const QString &folded) const
{
    return m_shown.contains(groupOf(record.level)) && m_search.matchesFolded(folded);
}
