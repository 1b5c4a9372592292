#pragma once

#include "foundation/errors/result.h"

#include <QString>

#include <array>
#include <optional>

/// The workflow states of an X-ray order, in workflow order (the cleanup walks them in
/// this order).
enum class PatientState {
    patdatimport,      ///< recorded; patient data not yet with the imaging system
    mmoinfexport,      ///< patient data with the imaging system; image information not fetched
    mmoinfexportReady, ///< image rows recorded; images wait to be exported
    mmoexportReady,    ///< images in the image store; the PVS can fetch them
    mmoexportDelete,   ///< acknowledged by the PVS; the row waits for removal
    done,              ///< finished without images; the row waits for removal
};

inline constexpr std::array<PatientState, 6> allPatientStates{
    PatientState::patdatimport,   PatientState::mmoinfexport,    PatientState::mmoinfexportReady,
    PatientState::mmoexportReady, PatientState::mmoexportDelete, PatientState::done,
};

/// The text stored in the order row's `state` column ("MMOINFEXPORT_READY").
QString toSqlValue(PatientState state);

/// Exact, case-sensitive reading of a stored text; any other text is an error.
Result<PatientState> fromSqlValue(const QString &text);

/// Tolerant reading for screens that must not fail on an odd row: none for unknown texts.
std::optional<PatientState> tryFromSqlValue(const QString &text);

/// The state's name as the REST replies carry it ("mmoinfexportReady").
QString stateName(PatientState state);
