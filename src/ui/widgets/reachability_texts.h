#pragma once

#include "workflow/reachability.h"

#include <QString>

/// The words shown for an imaging system's reachability.
class ReachabilityTexts
{
public:
    ReachabilityTexts() = delete;

    /// "Erreichbar", or "Nicht erreichbar seit HH:MM" (local time).
    static QString label(const Reachability &state);
    /// Why it cannot be reached; empty while it can.
    static QString reason(const Reachability &state);
};
