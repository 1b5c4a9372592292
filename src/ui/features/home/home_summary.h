#pragma once

#include "domain/entities/patient.h"
#include "domain/entities/system.h"

#include <QDateTime>
#include <QList>

/// What the dashboard shows of the day, derived from the watched orders and systems at one
/// moment. Lists keep the order of their source.
struct HomeSummary
{
    /// Orders whose state is known and neither acknowledged nor finished (errors included).
    QList<Patient> activeOrders;
    /// Orders whose images wait for the practice software.
    int readyOrders = 0;
    /// Orders with a non-empty error text.
    QList<Patient> errorOrders;
    /// Orders created strictly after local midnight at the start of `now`'s day.
    int ordersToday = 0;
    QList<System> visibleSystems;
    /// Visible systems found unreachable; the screen counts them from the reachability
    /// service's states.
    int unreachableSystems = 0;

    static HomeSummary of(const QList<Patient> &orders, const QList<System> &systems, const QDateTime &now);
};
