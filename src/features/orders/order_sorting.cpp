/*
 * Puts open orders before done ones and the newest first within both groups; ties keep their
 * incoming order.
 */
#include "features/orders/order_sorting.h"

#include "domain/entities/patient_state.h"

#include <algorithm>

namespace {

qint64 createdSeconds(const Patient &order)
{
    // Without a creation time an order counts as 1970 and sorts behind later ones.
    return order.createdAt ? order.createdAt->toSecsSinceEpoch() : 0;
}

} // namespace

bool OrderSorting::isDone(const Patient &order)
{
    // An unknown state value matches neither state, so the order counts as open.
    const std::optional<PatientState> state = tryFromSqlValue(order.state);
    return state == PatientState::mmoexportDelete || state == PatientState::done;
}

QList<Patient> OrderSorting::sorted(QList<Patient> orders)
{
    std::stable_sort(orders.begin(), orders.end(), [](const Patient &a, const Patient &b) {
        const bool aDone = isDone(a);
        const bool bDone = isDone(b);
        if (aDone != bDone)
            return !aDone;
        return createdSeconds(a) > createdSeconds(b);
    });
    return orders;
}
