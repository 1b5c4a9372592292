/*
 * Sorts a selection into what can be sent and what needs a question first. The constructor does
 * the work in one pass over the orders and a second over the groups; the other methods only read
 * the result. For waiting orders A1, B1, A2 the groups are A (A1, A2) and B (B1), A1 and B1 are
 * sent, and A is a conflict if it is a VDDS system.
 */
#include "ui/features/orders/send_plan.h"

#include "ui/widgets/german_number.h"
#include "ui/features/orders/order_actions.h"

SendPlan::SendPlan(const QList<Patient> &selected, const QSet<QString> &vddsSystems)
{
    // Holds positions in m_groups rather than pointers, because appending can move the groups.
    QHash<QString, qsizetype> groupOf;
    for (const Patient &order : selected) {
        if (!OrderActions::isWaiting(order))
            continue;
        m_candidates.append(order);
        const auto found = groupOf.constFind(order.bvs);
        if (found == groupOf.constEnd()) {
            groupOf.insert(order.bvs, m_groups.size());
            m_groups.append({order.bvs, {order}});
        } else {
            m_groups[*found].orders.append(order);
        }
    }
    // Runs after the grouping is complete, since a conflict is a copy of its group and would miss
    // orders added later.
    for (const Group &group : m_groups) {
        if (group.orders.size() >= 2 && vddsSystems.contains(group.bvs))
            m_conflicts.append(group);
    }
}

QList<Patient> SendPlan::ordersToSend() const
{
    // Groups are in first-occurrence order and candidates in display order, so the first
    // order of each group, taken group by group, is the walk in display order.
    QList<Patient> orders;
    // A group is created with its first order, so `first()` has one to return.
    for (const Group &group : m_groups)
        orders.append(group.orders.first());
    return orders;
}

QString SendPlan::conflictText(const QHash<QString, QString> &names) const
{
    QStringList lines{QStringLiteral("Pro BVS darf nur 1 Auftrag gleichzeitig gesendet werden."), QString()};
    for (const Group &group : m_conflicts) {
        const QString name = names.value(group.bvs, group.bvs);
        lines.append(QStringLiteral("• ") + name + QStringLiteral(": ") + GermanNumber::format(group.orders.size())
                     + QStringLiteral(" Aufträge"));
    }
    lines.append(QString());
    lines.append(QStringLiteral("Es wird jeweils nur der erste Auftrag pro BVS gesendet."));
    return lines.join(QLatin1Char('\n'));
}

QString SendPlan::conflictTitle()
{
    return QStringLiteral("Mehrere Aufträge pro BVS");
}

QString SendPlan::cancelLabel()
{
    return QStringLiteral("Abbrechen");
}

QString SendPlan::confirmLabel()
{
    return QStringLiteral("Ersten pro BVS senden");
}
