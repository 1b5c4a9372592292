/*
 * Turns a reachability state into German display text; a reason stored with a reachable state is
 * not passed on.
 */
#include "ui/widgets/reachability_texts.h"

QString ReachabilityTexts::label(const Reachability &state)
{
    if (state.reachable)
        return QStringLiteral("Erreichbar");
    return QStringLiteral("Nicht erreichbar seit ") + state.since.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString ReachabilityTexts::reason(const Reachability &state)
{
    return state.reachable ? QString() : state.reason;
}
