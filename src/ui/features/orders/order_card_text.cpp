/*
 * Builds the texts of an order card from a Patient, without keeping any state. The meta line is a
 * list of "label: value" strings that is later split again at the first colon, so the way items
 * are put together and the way they are split must stay in step. The spoken text reuses the same
 * name, workflow step and mark as the card. Texts from outside are cut to a bounded length before
 * they are made fit for one line or a tool tip.
 */
#include "ui/features/orders/order_card_text.h"

#include "ui/widgets/bounded_text.h"
#include "ui/features/orders/staff_error_text.h"
#include "ui/features/orders/workflow_steps.h"

#include <QLocale>

namespace {

// A name that is empty or all blanks gives an empty string, so the initials may be a single letter
// or none.
QString firstLetter(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed.left(1).toUpper();
}

// Treats a missing value and an empty one alike, so neither leaves a stray separator or an empty
// error.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

QString OrderCardText::initials(const Patient &order)
{
    return firstLetter(order.firstname) + firstLetter(order.lastname);
}

QString OrderCardText::hint(const Patient &order)
{
    QStringList parts;
    if (present(order.imagetype))
        parts.append(*order.imagetype);
    if (present(order.hinweis))
        parts.append(*order.hinweis);
    return parts.join(QStringLiteral(" – "));
}

QString OrderCardText::systemName(const QString &bvs, const QHash<QString, QString> &names)
{
    // The id is passed as the default value, so an unknown system still shows something.
    return names.value(bvs, bvs);
}

QString OrderCardText::name(const Patient &order)
{
    return order.lastname + QStringLiteral(", ") + order.firstname;
}

QString OrderCardText::identifiers(const Patient &order)
{
    QString text = QStringLiteral(" – PatID: ") + order.patid;
    if (order.birthday)
        text += QStringLiteral(" – Geb: ") + formatDate(*order.birthday);
    return text;
}

QStringList OrderCardText::metaItems(const Patient &order, const QString &systemName)
{
    QStringList items{QStringLiteral("BVS: ") + systemName};
    if (order.date)
        items.append(QStringLiteral("Aufnahmedatum ab: ") + formatDate(*order.date));
    const QString hintText = hint(order);
    if (!hintText.isEmpty())
        items.append(QStringLiteral("Hinweis: ") + hintText);
    return items;
}

// The waiting text is added after the other items and has the same "label: value" form, so it is
// split and wrapped like them.
QStringList OrderCardText::metaItems(const Patient &order, const QString &systemName, bool systemReachable)
{
    QStringList items = metaItems(order, systemName);
    const QString waitingText = waiting(order, systemName, systemReachable);
    if (!waitingText.isEmpty())
        items.append(waitingText);
    return items;
}

QString OrderCardText::waiting(const Patient &order, const QString &systemName, bool systemReachable)
{
    // With the system unreachable, step 2 still gives the text and step 3 gives none. A negative
    // index, spoken as an unknown status elsewhere, gives none either.
    const int current = WorkflowSteps::currentIndex(tryFromSqlValue(order.state));
    // Steps 0 to 2 need the imaging system; from step 3 on the order waits for the PVS.
    if (systemReachable || current < 0 || current > 2)
        return {};
    return QStringLiteral("Wartet: ") + systemName + QStringLiteral(" nicht erreichbar");
}

bool OrderCardText::isAcknowledged(const Patient &order)
{
    return order.hidden;
}

QString OrderCardText::acknowledgedMark()
{
    return QStringLiteral("Abgeholt");
}

// Expects one blank after the colon, since the value starts two characters on: "BVS: X" has its
// colon at 3 and gives "BVS: " and "X". Later colons stay in the value, so "Hinweis: a: b" gives
// "a: b".
OrderCardText::MetaPart OrderCardText::splitMetaItem(const QString &item)
{
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {item, QString()};
    return {item.left(colon) + QStringLiteral(": "), item.mid(colon + 2)};
}

QStringList OrderCardText::createdAt(const Patient &order)
{
    if (!order.createdAt)
        return {};
    // The locale is fixed, so the badge looks the same whatever language the computer is set to.
    const QLocale locale(QLocale::German, QLocale::Germany);
    return {locale.toString(*order.createdAt, QStringLiteral("dd.MM.yyyy")),
            locale.toString(*order.createdAt, QStringLiteral("HH:mm"))};
}

QString OrderCardText::accessibleText(const Patient &order, const QString &systemName)
{
    QStringList parts{name(order), QStringLiteral("PatID ") + order.patid, QStringLiteral("BVS ") + systemName};
    const int current = WorkflowSteps::currentIndex(tryFromSqlValue(order.state));
    // An index of Count or more means finished and has no entry in the step list; both ends must
    // be ruled out before `at` is called.
    if (current < 0)
        parts.append(QStringLiteral("Status unbekannt"));
    else if (current >= WorkflowSteps::Count)
        parts.append(QStringLiteral("Status: abgeschlossen"));
    else
        parts.append(QStringLiteral("Status: ") + WorkflowSteps::steps().at(static_cast<size_t>(current)).title);
    if (isAcknowledged(order))
        parts.append(acknowledgedMark());
    if (present(order.errortext)) {
        // Both texts go into one `arg` call, which fills the places in a single pass: a "%2"
        // inside the sentence is not taken for a place to fill.
        parts.append(QStringLiteral("Fehler: %1 (Fehlertext: %2)")
                         .arg(StaffErrorText::sentence(*order.errortext), *order.errortext));
    }
    return parts.join(QStringLiteral(", "));
}

QString OrderCardText::oneLine(const QString &text)
{
    QString line = BoundedText::cut(text);
    // The pair goes first, as the loop would turn its two characters into two blanks: "a\r\nb"
    // becomes "a b".
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &character : line) {
        if (character == u'\n' || character == u'\r' || character == u'\t' || character == QChar::LineSeparator
            || character == QChar::ParagraphSeparator) {
            character = u' ';
        }
    }
    return line;
}

QString OrderCardText::toolTip(const QString &text)
{
    // Marked up on purpose: a plain tool tip is read as markup when it merely looks like it
    // ("<timeout>"), and it never wraps, so a long error would span the screen.
    QString lines = BoundedText::cut(text);
    // Pairs before single CRs, or each CR LF would become two line breaks.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Escaping comes after the cut, so the cut can't split an entity such as "&lt;".
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + lines.toHtmlEscaped() + QStringLiteral("</p>");
}

QString OrderCardText::formatDate(const QDateTime &date)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(date, QStringLiteral("dd.MM.yyyy"));
}
