/*
 * Maps an order's state to the label and the two colours of its badge.
 */
#include "ui/features/home/state_visual.h"

#include "ui/widgets/theme.h"
#include "domain/entities/patient_state.h"

StateVisual StateVisual::of(std::optional<PatientState> state, const Theme &theme)
{
    if (!state)
        return {QStringLiteral("?"), theme.dangerSubtle, theme.danger};
    // Without a default case the compiler can warn when a new state is not handled.
    switch (*state) {
    case PatientState::patdatimport:
        return {QStringLiteral("Warten"), theme.neutralSubtle, theme.neutralStrong};
    case PatientState::mmoinfexport:
        return {QStringLiteral("Stage 3"), theme.accentSubtle, theme.accentStrong};
    case PatientState::mmoinfexportReady:
        return {QStringLiteral("Stage 4"), theme.accentSubtle, theme.accentStrong};
    case PatientState::mmoexportReady:
        return {QStringLiteral("Bereit"), theme.successSubtle, theme.success};
    case PatientState::mmoexportDelete:
        return {QStringLiteral("Abgeholt"), theme.neutralSubtle, theme.neutralStrong};
    // Leaves the switch for the return below, which also catches a value outside the enumerators,
    // so each path returns something.
    case PatientState::done:
        break;
    }
    return {QStringLiteral("Fertig"), theme.neutralSubtle, theme.neutralStrong};
}
