#include "foundation/utils/vdds_date_utils.h"

#include <QDate>

namespace {

std::optional<int> parseGroup(QStringView group)
{
    group = group.trimmed();
    bool negative = false;
    if (!group.isEmpty() && (group.front() == QLatin1Char('+') || group.front() == QLatin1Char('-'))) {
        negative = group.front() == QLatin1Char('-');
        group = group.sliced(1);
    }
    if (group.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar digit : group) {
        if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (digit.unicode() - u'0');
    }
    return negative ? -value : value;
}

struct DayGroups
{
    int year;
    int month;
    int day;
};

// The year, month and day groups of an eight-character text, as they stand.
std::optional<DayGroups> groupsOf(const QString &text)
{
    if (text.size() != 8)
        return std::nullopt;
    const QStringView view(text);
    const std::optional<int> year = parseGroup(view.sliced(0, 4));
    const std::optional<int> month = parseGroup(view.sliced(4, 2));
    const std::optional<int> day = parseGroup(view.sliced(6, 2));
    if (!year || !month || !day)
        return std::nullopt;
    return DayGroups{*year, *month, *day};
}

// QDate counts 1 BC as year -1 and has no year 0; the text counts years astronomically.
QDate firstOfYear(int year)
{
    return QDate(year <= 0 ? year - 1 : year, 1, 1);
}

// The year as the text counts it, of a QDate year.
int astronomicalYear(int year)
{
    return year < 0 ? year + 1 : year;
}

} // namespace

QString VddsDateUtils::format(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    return QStringLiteral("%1%2%3")
        .arg(astronomicalYear(date.year()), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> VddsDateUtils::parse(const QString &text)
{
    const std::optional<DayGroups> groups = groupsOf(text);
    if (!groups)
        return std::nullopt;

    const QDate date = firstOfYear(groups->year).addMonths(groups->month - 1).addDays(groups->day - 1);
    // A day rolled over beyond what eight characters can write could never be written back.
    if (astronomicalYear(date.year()) < -999 || astronomicalYear(date.year()) > 9999)
        return std::nullopt;
    // startOfDay gives the first existing moment where a zone skips midnight.
    return date.startOfDay(Qt::LocalTime);
}

bool VddsDateUtils::namesNoDay(const QString &text)
{
    const std::optional<DayGroups> groups = groupsOf(text);
    return groups && (groups->year < 1 || !QDate::isValid(groups->year, groups->month, groups->day));
}
