#pragma once

#include "domain/entities/patient.h"

#include <QHash>
#include <QString>
#include <QStringList>

/// The texts of an order card, apart from how they are drawn.
class OrderCardText
{
public:
    OrderCardText() = delete;

    /// An item of the meta line cut at its first colon: `label` (up to the colon, with ": ")
    /// is drawn plain, `value` (from two characters after the colon) emphasised. An item
    /// without colon is all label.
    struct MetaPart
    {
        QString label;
        QString value;
    };

    /// First letters of the trimmed first and last name, upper-cased ("AB").
    static QString initials(const Patient &order);
    /// `imagetype` and `hinweis`, each when not empty, joined by " – ".
    static QString hint(const Patient &order);
    /// The system's name for the BVS id, or the id itself when no system has it.
    static QString systemName(const QString &bvs, const QHash<QString, QString> &names);
    /// "Nachname, Vorname".
    static QString name(const Patient &order);
    /// " – PatID: …" and, with a birthday, " – Geb: dd.MM.yyyy".
    static QString identifiers(const Patient &order);
    /// "BVS: …", then "Aufnahmedatum ab: …" when the order has a date, then "Hinweis: …"
    /// when the hint is not empty.
    static QStringList metaItems(const Patient &order, const QString &systemName);
    /// As above; an order waiting for a system that cannot be reached ends with the waiting
    /// text.
    static QStringList metaItems(const Patient &order, const QString &systemName, bool systemReachable);
    /// "Wartet: {system name} nicht erreichbar" while the order waits for the imaging system
    /// (not yet sent, or its images not yet all taken over) and the system cannot be reached;
    /// else empty.
    static QString waiting(const Patient &order, const QString &systemName, bool systemReachable);
    /// Whether the PVS has taken the order's images over: such an order is hidden and only
    /// listed with "Ausgeblendete anzeigen"; its card is dimmed and marked.
    static bool isAcknowledged(const Patient &order);
    /// The mark of an acknowledged card: "Abgeholt".
    static QString acknowledgedMark();
    static MetaPart splitMetaItem(const QString &item);
    /// The two lines of the creation badge ("dd.MM.yyyy", "HH:mm"); empty without creation time.
    static QStringList createdAt(const Patient &order);
    /// What a screen reader says for the card: name, patient number, system, step, the mark
    /// of an acknowledged order, and the error's sentence and stored text.
    static QString accessibleText(const Patient &order, const QString &systemName);

    /// `text` as drawn on one line of a card: each line break (CR LF, LF, CR, U+2028, U+2029)
    /// and tab becomes one blank. Texts from outside (errors, notes, names) may hold them.
    /// A text longer than any card shows is cut first (`BoundedText`).
    static QString oneLine(const QString &text);
    /// A tool tip that shows `text` as it is: never read as markup, its line breaks kept,
    /// long lines wrapped; cut like `oneLine` when longer than a screen holds.
    static QString toolTip(const QString &text);

    /// The screen's date form, in German.
    static QString formatDate(const QDateTime &date);
};
