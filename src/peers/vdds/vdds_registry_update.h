#pragma once

#include "foundation/errors/result.h"

#include <QCoroTask>
#include <QString>

/// Brings the program's own registration in the VDDS-media registry (vdds_mmi.ini) up to
/// date and nothing else: the installer's step, run with the administrator rights that a
/// practice's normal user lacks for C:\Windows. The entries written are those of the start-up
/// (VddsRegistration::registerProgram); the imaging systems listed are left to the start-up.
class VddsRegistryUpdate
{
public:
    VddsRegistryUpdate() = delete;

    /// Reads the file (a missing one counts as empty), registers the program and writes the
    /// file back when that changed anything. Ok(true) when it was written, Ok(false) when the
    /// registration was complete already and the file was left untouched; an Err whose
    /// message names the file and the failure when it could not be read or written.
    static QCoro::Task<Result<bool>> registerIn(QString registryFile);
};
