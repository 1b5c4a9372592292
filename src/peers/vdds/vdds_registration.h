#pragma once

#include "domain/entities/partial_system.h"

#include <QLatin1String>
#include <QList>

class IniDocument;

/// What the program writes into and reads from the VDDS-media registry (vdds_mmi.ini): its
/// own registration as a practice-management program (PVS) and the imaging systems (BVS)
/// listed there.
class VddsRegistration
{
public:
    VddsRegistration() = delete;

    /// The program's own section name, also its entry in [PVS].
    static constexpr QLatin1String OwnKey{"KALTMARK_QUILLON"};

    /// Adds or corrects the program's own section and its [PVS] entry; true when the
    /// document changed.
    static bool registerProgram(IniDocument &document);

    /// The imaging systems listed under [BVS] that have a section of their own, in the
    /// order of the list, as VDDS systems rows without key (`pkUuid` and `hidden` absent).
    /// The program itself and its companion are never among them.
    static QList<PartialSystem> listedSystems(const IniDocument &document);
};
