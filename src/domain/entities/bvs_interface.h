#pragma once

#include <QString>

#include <optional>

/// The exchange an imaging system speaks, read from its stored interface name. A system
/// without one, or with an empty one, speaks VDDS; names are compared without regard to case.
class BvsInterface
{
public:
    static constexpr const char *Vdds = "VDDS";
    static constexpr const char *Sidexis = "SLIDA";

    /// The upper-cased name, "VDDS" when none is stored.
    static QString name(const std::optional<QString> &stored);
    static bool isVdds(const std::optional<QString> &stored);
    static bool isSidexis(const std::optional<QString> &stored);
};
