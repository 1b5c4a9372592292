/*
 * Fixes which orders a deletion covers and in what order, and words the confirmation for them.
 */
#include "ui/features/orders/delete_plan.h"

#include "ui/widgets/german_number.h"
#include "ui/features/orders/order_card_text.h"

#include <algorithm>

DeletePlan::DeletePlan(const QList<Patient> &selectedDisplayed, const QSet<QString> &selected)
{
    for (const Patient &order : selectedDisplayed)
        m_keys.append(order.pkUuid);
    // The hidden ones in a fixed order, so a run is the same however the set iterates.
    QStringList hidden;
    // With B and A displayed and A, B, D and C selected, m_keys ends up as B, A, C, D.
    for (const QString &key : selected) {
        if (!m_keys.contains(key))
            hidden.append(key);
    }
    std::sort(hidden.begin(), hidden.end());
    m_keys.append(hidden);
    // A single order that is selected but not displayed has no Patient here to take a name from,
    // so confirmText falls back to the count.
    if (m_keys.size() == 1 && selectedDisplayed.size() == 1)
        m_onlyName = OrderCardText::name(selectedDisplayed.first());
}

QString DeletePlan::confirmText() const
{
    if (!m_onlyName.isEmpty())
        return QStringLiteral("Auftrag von ") + m_onlyName + QStringLiteral(" unwiderruflich löschen?");
    return GermanNumber::format(m_keys.size()) + QStringLiteral(" Auftrag/Aufträge unwiderruflich löschen?");
}

QString DeletePlan::title()
{
    return QStringLiteral("Aufträge löschen");
}

QString DeletePlan::cancelLabel()
{
    return QStringLiteral("Abbrechen");
}

QString DeletePlan::confirmLabel()
{
    return QStringLiteral("Löschen");
}
