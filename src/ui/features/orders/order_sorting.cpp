#include "ui/features/orders/order_sorting.h"

#include "domain/entities/patient_state.h"

#include <algorithm>
#include <vector>

namespace {

qint64 createdSeconds(const Patient &order)
{
    return order.createdAt ? order.createdAt->toSecsSinceEpoch() : 0;
}

} // namespace

bool OrderSorting::isDone(const Patient &order)
{
    const std::optional<PatientState> state = tryFromSqlValue(order.state);
    return state == PatientState::mmoexportDelete || state == PatientState::done;
}

QList<Patient> OrderSorting::sorted(QList<Patient> orders)
{
    // The keys are worked out once per order: reading a local date-time and a state text
    // on every comparison is what a large list would spend its time on.
    struct Key
    {
        bool done;
        qint64 created;
        qsizetype position;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(orders.size()));
    for (qsizetype i = 0; i < orders.size(); ++i)
        keys.push_back({isDone(orders.at(i)), createdSeconds(orders.at(i)), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.done != b.done)
            return !a.done;
        return a.created > b.created;
    });
    QList<Patient> result;
    result.reserve(orders.size());
    for (const Key &key : keys)
        result.append(std::move(orders[key.position]));
    return result;
}
