#pragma once

#include "domain/entities/patient.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

/// The orders screen's selection: a set of order keys and the anchor of Shift ranges, a
/// position in the displayed list (not an order). Keys of orders that left the list stay
/// selected until the selection is cleared.
class OrderSelection
{
public:
    const QSet<QString> &ids() const { return m_ids; }
    std::optional<int> anchor() const { return m_anchor; }
    bool contains(const QString &id) const { return m_ids.contains(id); }
    bool isEmpty() const { return m_ids.isEmpty(); }

    /// A tap on the order at `position` of `displayed`, with the keys held at that moment:
    /// Shift with an anchor selects the range between anchor and position; Ctrl or Meta
    /// toggles the order (an added order becomes the anchor); a plain tap selects the order
    /// alone, or clears the selection when it was the only one selected.
    void tap(const QList<Patient> &displayed, int position, Qt::KeyboardModifiers modifiers);
    /// Selects exactly the orders of `displayed`; the anchor stays.
    void selectAll(const QList<Patient> &displayed);
    /// Empties the selection; the anchor stays.
    void clear() { m_ids.clear(); }

    /// The displayed orders that are selected, in display order.
    QList<Patient> selectedOf(const QList<Patient> &displayed) const;

private:
    QSet<QString> m_ids;
    std::optional<int> m_anchor;
};
