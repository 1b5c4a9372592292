/*
 * Sorts the watched orders and systems into the lists and counts of a fresh HomeSummary, one pass
 * over each.
 */
#include "ui/features/home/home_summary.h"

#include "domain/entities/patient_state.h"

HomeSummary HomeSummary::of(const QList<Patient> &orders, const QList<System> &systems, const QDateTime &now)
{
    HomeSummary summary;
    const QDateTime localNow = now.toLocalTime();
    const QDateTime midnight = localNow.date().startOfDay();
    for (const Patient &order : orders) {
        // A state text that does not parse keeps the order out of the active list and the ready
        // count; it can still count as an error or as one of today's.
        const std::optional<PatientState> state = tryFromSqlValue(order.state);
        if (state && *state != PatientState::mmoexportDelete && *state != PatientState::done)
            summary.activeOrders.append(order);
        if (state == PatientState::mmoexportReady)
            ++summary.readyOrders;
        if (order.errortext && !order.errortext->isEmpty())
            summary.errorOrders.append(order);
        if (order.createdAt && *order.createdAt > midnight)
            ++summary.ordersToday;
    }
    for (const System &system : systems) {
        if (!system.hidden)
            summary.visibleSystems.append(system);
    }
    return summary;
}
