/*
 * Maps an order's state to a position on the stepper and that position to the look of each step
 * and line. The position from `currentIndex` is what the look and pulse methods take as `current`.
 */
#include "ui/features/orders/workflow_steps.h"

const std::array<WorkflowSteps::Step, WorkflowSteps::Count> &WorkflowSteps::steps()
{
    static const std::array<Step, Count> table{{
        {QStringLiteral("Patientendaten"), QStringLiteral("Patientendaten im BVS empfangen")},
        {QStringLiteral("Bildinformation"), QStringLiteral("Export von Bildinformationen aus BVS erfolgreich")},
        {QStringLiteral("Bilddaten"), QStringLiteral("Export von Bilddaten aus BVS erfolgreich")},
        {QStringLiteral("Abgeschlossen"), QStringLiteral("PVS hat Bilddaten übernommen")},
    }};
    return table;
}

int WorkflowSteps::currentIndex(std::optional<PatientState> state)
{
    if (!state)
        return -1;
    switch (*state) {
    case PatientState::patdatimport:
        return 0;
    case PatientState::mmoinfexport:
        return 1;
    case PatientState::mmoinfexportReady:
        return 2;
    case PatientState::mmoexportReady:
        return 3;
    // One past the last step index, so `stepLook` finds each step below it and shows it as done.
    case PatientState::mmoexportDelete:
    case PatientState::done:
        return 4;
    }
    return -1;
}

// With `current` 2, steps 0 and 1 are done, 2 is current or in error, and 3 is pending. With -1
// all four are pending.
WorkflowSteps::Look WorkflowSteps::stepLook(int step, int current, bool hasError)
{
    if (step < current)
        return Look::Done;
    if (step == current)
        return hasError ? Look::Error : Look::Current;
    return Look::Pending;
}

WorkflowSteps::Look WorkflowSteps::lineLook(int step, int current)
{
    // Passing false keeps the error on the step itself; the line leading to it looks current.
    return stepLook(step, current, false);
}

bool WorkflowSteps::pulses(int current, bool hasError)
{
    return current >= 0 && current < Count && !hasError;
}
