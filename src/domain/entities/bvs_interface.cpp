/*
 * Brings a stored interface name to one upper-case form before comparing it, so "slida" is
 * recognised just as "SLIDA" is.
 */
#include "domain/entities/bvs_interface.h"

QString BvsInterface::name(const std::optional<QString> &stored)
{
    return stored && !stored->isEmpty() ? stored->toUpper() : QString::fromLatin1(Vdds);
}

bool BvsInterface::isVdds(const std::optional<QString> &stored)
{
    return name(stored) == QLatin1String(Vdds);
}

bool BvsInterface::isSidexis(const std::optional<QString> &stored)
{
    return name(stored) == QLatin1String(Sidexis);
}
