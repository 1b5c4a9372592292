#pragma once

#include "domain/entities/system.h"

#include <QString>

#include <optional>

class PathChecks;

/// The rule that tells whether an imaging system can be reached. A VDDS system needs each of
/// its three exchange programs (PATDATIMPORT, MMOINFEXPORT, MMOEXPORT) as an executable file;
/// a Sidexis system ("SLIDA") needs the folder of its inbox, existing and writable, and the
/// folder of its outbox, existing (the mailbox files themselves come and go).
class SystemReachability
{
public:
    SystemReachability() = delete;

    /// Why `system` cannot be reached, or nothing when it can. The first problem found is
    /// named, with its path in native form; a path the row lacks is named by its role
    /// ("Programm fehlt: MMOEXPORT", "Postfachordner fehlt: Ausgangspostfach").
    static std::optional<QString> problem(const System &system, const PathChecks &checks);
};
