/*
 * Decides which actions a selection allows by testing each order's state and whether its system is
 * among the VDDS ids. The caller collects those ids once with `vddsSystems` and passes them in, so
 * checking an order is a set lookup.
 */
#include "ui/features/orders/order_actions.h"

#include "domain/entities/bvs_interface.h"
#include "domain/entities/patient_state.h"

#include <algorithm>

bool OrderActions::isVdds(const System &system)
{
    return BvsInterface::isVdds(system.bvsInterface);
}

bool OrderActions::isSidexis(const System &system)
{
    return BvsInterface::isSidexis(system.bvsInterface);
}

QSet<QString> OrderActions::vddsSystems(const QList<System> &systems)
{
    QSet<QString> ids;
    for (const System &system : systems) {
        if (isVdds(system))
            ids.insert(system.bvs);
    }
    return ids;
}

bool OrderActions::isWaiting(const Patient &order)
{
    const std::optional<PatientState> state = tryFromSqlValue(order.state);
    // An empty optional equals neither state, so an order whose state is not recognised does not
    // wait.
    return state == PatientState::patdatimport || state == PatientState::mmoinfexport;
}

bool OrderActions::canSend(const QList<Patient> &selected)
{
    return std::any_of(selected.begin(), selected.end(), isWaiting);
}

bool OrderActions::canFetch(const QList<Patient> &selected, const QSet<QString> &vddsSystems)
{
    // Asking the plan itself keeps the action enabled exactly when there is something to fetch.
    return !fetchPlan(selected, vddsSystems).isEmpty();
}

bool OrderActions::canDelete(const QSet<QString> &selection)
{
    return !selection.isEmpty();
}

QList<Patient> OrderActions::fetchPlan(const QList<Patient> &selected, const QSet<QString> &vddsSystems)
{
    QList<Patient> plan;
    for (const Patient &order : selected) {
        if (vddsSystems.contains(order.bvs) && isWaiting(order))
            plan.append(order);
    }
    return plan;
}
