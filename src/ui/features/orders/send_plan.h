#pragma once

#include "domain/entities/patient.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

/// What "Senden an BVS" does with a selection. A VDDS imaging system takes one order at a
/// time, so of several orders for one system only the topmost (the newest) is sent; the
/// same holds for every interface, but only VDDS systems ask for a confirmation first.
class SendPlan
{
public:
    /// The orders of one BVS id among the candidates, in display order.
    struct Group
    {
        QString bvs;
        QList<Patient> orders;
    };

    /// `selected`: the selected displayed orders in display order; `vddsSystems`: the BVS ids
    /// of the VDDS systems.
    SendPlan(const QList<Patient> &selected, const QSet<QString> &vddsSystems);

    /// The selected orders that wait (PATDATIMPORT or MMOINFEXPORT), in display order.
    const QList<Patient> &candidates() const { return m_candidates; }
    /// The candidates by BVS id, in the order in which each id first occurs.
    const QList<Group> &groups() const { return m_groups; }
    /// The groups of VDDS systems with two or more orders.
    const QList<Group> &conflicts() const { return m_conflicts; }
    bool hasConflict() const { return !m_conflicts.isEmpty(); }
    /// The orders that are handled: the first candidate of each BVS id, in display order.
    QList<Patient> ordersToSend() const;

    /// The confirmation text naming each conflict with its system name (the BVS id when
    /// `names` has none).
    QString conflictText(const QHash<QString, QString> &names) const;

    static QString conflictTitle();
    static QString cancelLabel();
    static QString confirmLabel();

private:
    QList<Patient> m_candidates;
    QList<Group> m_groups;
    QList<Group> m_conflicts;
};
