#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the run with a report when an invariant of the unit under test does not hold, so
/// libFuzzer keeps the input that broke it.
inline void fuzzCheck(bool holds, const char *invariant)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}
