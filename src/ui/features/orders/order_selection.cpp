/*
 * Translates taps on list positions into a set of order keys, so the selection stays with its
 * orders when the list is sorted anew. The list is passed in on each call and not kept; it must be
 * the one the tapped position refers to.
 */
#include "ui/features/orders/order_selection.h"

#include <algorithm>

void OrderSelection::tap(const QList<Patient> &displayed, int position, Qt::KeyboardModifiers modifiers)
{
    if (position < 0 || position >= displayed.size())
        return;
    const QString &id = displayed.at(position).pkUuid;
    if (modifiers.testFlag(Qt::ShiftModifier) && m_anchor) {
        // The anchor may point past the end of a list that shrank since it was set.
        const int last = static_cast<int>(displayed.size()) - 1;
        // With the anchor at 7 and a tap on 2 in a list of 5, the ends 2 and 7 become 2 and 4.
        const int from = std::clamp(std::min(*m_anchor, position), 0, last);
        const int to = std::clamp(std::max(*m_anchor, position), 0, last);
        // The range replaces the old selection. The anchor stays, so a further Shift tap spans
        // from the same row.
        m_ids.clear();
        for (int i = from; i <= to; ++i)
            m_ids.insert(displayed.at(i).pkUuid);
        return;
    }
    if (modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier)) {
        // remove() tells whether the key was there, so one call both tests and deselects.
        if (m_ids.remove(id))
            return;
        m_ids.insert(id);
        m_anchor = position;
        return;
    }
    if (m_ids.size() == 1 && m_ids.contains(id)) {
        m_ids.clear();
        m_anchor.reset();
        return;
    }
    m_ids = {id};
    m_anchor = position;
}

QList<Patient> OrderSelection::selectedOf(const QList<Patient> &displayed) const
{
    QList<Patient> selected;
    for (const Patient &order : displayed) {
        if (m_ids.contains(order.pkUuid))
            selected.append(order);
    }
    return selected;
}

void OrderSelection::selectAll(const QList<Patient> &displayed)
{
    m_ids.clear();
    for (const Patient &order : displayed)
        m_ids.insert(order.pkUuid);
}
