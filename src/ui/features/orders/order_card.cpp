/*
 * Reads a model row into a plain card in two stages: `shapeOf` takes the few roles that determine
 * the size, and `of` builds on it with the rest needed for painting and hit tests.
 */
#include "ui/features/orders/order_card.h"

#include "ui/features/orders/workflow_steps.h"

OrderCard OrderCard::of(const QModelIndex &index)
{
    OrderCard card = shapeOf(index);
    if (!index.isValid())
        return card;
    card.name = index.data(NameRole).toString();
    card.identifiers = index.data(IdentifiersRole).toString();
    card.initials = index.data(InitialsRole).toString();
    // A model that does not answer the step role has no step to show.
    const QVariant step = index.data(StepRole);
    card.step = step.isValid() ? step.toInt() : -1;
    const QVariant reachable = index.data(SystemReachableRole);
    // A model that does not answer this role counts as reachable, so a missing answer does not
    // stop the pulse.
    card.systemReachable = !reachable.isValid() || reachable.toBool();
    card.selected = index.data(SelectedRole).toBool();
    card.portrait = index.data(PortraitRole).toByteArray();
    card.createdAt = index.data(CreatedAtRole).toStringList();
    return card;
}

OrderCard OrderCard::shapeOf(const QModelIndex &index)
{
    OrderCard card;
    if (!index.isValid())
        return card;
    card.key = index.data(KeyRole).toString();
    card.metaItems = index.data(MetaItemsRole).toStringList();
    card.errorText = index.data(ErrorTextRole).toString();
    card.acknowledged = index.data(AcknowledgedRole).toBool();
    return card;
}

int OrderCard::pulsingStep() const
{
    // The result is compared with step positions from 0 upwards, so -1 matches none of them.
    return systemReachable && WorkflowSteps::pulses(step, hasError()) ? step : -1;
}
