#pragma once

#include "domain/entities/patient_state.h"

#include <QString>

#include <array>
#include <optional>

/// The four steps of the order card's workflow stepper and how each one looks for an order.
class WorkflowSteps
{
public:
    WorkflowSteps() = delete;

    static constexpr int Count = 4;

    /// How a step (its dot and title) or the line before it is drawn.
    enum class Look { Done, Current, Error, Pending };

    struct Step
    {
        QString title;
        QString tooltip;
    };

    static const std::array<Step, Count> &steps();

    /// The current step by state: -1 without a readable state, 0 to 3 while the order is
    /// under way, 4 (all done, none current) once it is acknowledged or done.
    static int currentIndex(std::optional<PatientState> state);
    /// Done before the current step, current (or in error, when the order has an error) at
    /// it, pending after it.
    static Look stepLook(int step, int current, bool hasError);
    /// The line before `step`: done, current or pending by the same rule, never in error.
    static Look lineLook(int step, int current);
    /// Whether the current step pulses: there is one (0 to 3) and the order has no error.
    static bool pulses(int current, bool hasError);
};
