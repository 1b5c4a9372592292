/*
 * Chooses the dashboard's German wording and the colour of its status dot from a summary, a date
 * or a time. The functions keep no state; where several conditions hold at once, the order of the
 * checks decides which one shows.
 */
#include "ui/features/home/home_texts.h"

#include "ui/widgets/german_number.h"
#include "ui/widgets/theme.h"

#include <array>

namespace {

// Only 1 takes the singular, so 0 reads as a plural; fromUtf8 keeps the umlauts of the literals
// intact.
QString plural(int count, const char *one, const char *many)
{
    return QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

QString HomeTexts::greeting(const QTime &time)
{
    // An invalid time has hour -1 and so gets the morning greeting.
    const int hour = time.hour();
    if (hour < 11)
        return QStringLiteral("Guten Morgen");
    if (hour < 14)
        return QStringLiteral("Guten Tag");
    if (hour < 18)
        return QStringLiteral("Schönen Nachmittag");
    return QStringLiteral("Guten Abend");
}

QString HomeTexts::dateLine(const QDate &date)
{
    static const std::array<const char *, 7> weekdays{"Montag",     "Dienstag", "Mittwoch", "Donnerstag",
                                                      "Freitag",    "Samstag",  "Sonntag"};
    static const std::array<const char *, 12> months{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                                     "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // Qt counts weekdays from Monday as 1 and months from 1, hence the - 1 for the arrays. The
    // date must be valid: an invalid one gives 0 for both, and at() throws.
    return QStringLiteral("%1, %2. %3 %4")
        .arg(QString::fromUtf8(weekdays.at(date.dayOfWeek() - 1)))
        .arg(date.day())
        .arg(QString::fromUtf8(months.at(date.month() - 1)))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString HomeTexts::clock(const QTime &time)
{
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString HomeTexts::statusMessage(const HomeSummary &summary)
{
    // With 2 error orders and 5 ready ones only the errors are mentioned.
    if (const int errors = static_cast<int>(summary.errorOrders.size()); errors > 0)
        return QStringLiteral("%1 %2 mit Fehler.")
            .arg(GermanNumber::format(errors), plural(errors, "Auftrag", "Aufträge"));
    if (const int ready = summary.readyOrders; ready > 0)
        return QStringLiteral("%1 Bild%2 bereit zur Abholung durch Quillon.")
            .arg(GermanNumber::format(ready), plural(ready, "", "er"));
    if (const int active = static_cast<int>(summary.activeOrders.size()); active > 0)
        return QStringLiteral("%1 %2 in Bearbeitung.")
            .arg(GermanNumber::format(active), plural(active, "aktiver Auftrag", "aktive Aufträge"));
    return QStringLiteral("Keine aktiven Aufträge. System bereit.");
}

QString HomeTexts::systemsLine(int visibleSystems)
{
    return QStringLiteral("%1 System%2 konfiguriert")
        .arg(GermanNumber::format(visibleSystems), plural(visibleSystems, "", "e"));
}

QColor HomeTexts::systemsDot(const HomeSummary &summary, const Theme &theme)
{
    // HomeSummary::of leaves unreachableSystems at 0, so the caller must have filled it in before
    // asking for the dot.
    if (!summary.errorOrders.isEmpty() || summary.unreachableSystems > 0)
        return theme.danger;
    if (summary.visibleSystems.isEmpty())
        return theme.inactive;
    return theme.success;
}
