/*
 * Translates an order's state between the enum, its database text and its REST name, all from one
 * table: by position when writing, by search when reading.
 */
#include "domain/entities/patient_state.h"

namespace {

struct StateTexts
{
    PatientState state;
    const char *sqlValue;
    const char *name;
};

// Must stay in enum order, because `textsOf` uses the enum value as the index: mmoexportReady is 3
// and picks the fourth entry.
constexpr std::array<StateTexts, 6> stateTexts{{
    {PatientState::patdatimport, "PATDATIMPORT", "patdatimport"},
    {PatientState::mmoinfexport, "MMOINFEXPORT", "mmoinfexport"},
    {PatientState::mmoinfexportReady, "MMOINFEXPORT_READY", "mmoinfexportReady"},
    {PatientState::mmoexportReady, "MMOEXPORT_READY", "mmoexportReady"},
    {PatientState::mmoexportDelete, "MMOEXPORT_DELETE", "mmoexportDelete"},
    {PatientState::done, "DONE", "done"},
}};

const StateTexts &textsOf(PatientState state)
{
    return stateTexts[static_cast<std::size_t>(state)];
}

} // namespace

QString toSqlValue(PatientState state)
{
    return QString::fromLatin1(textsOf(state).sqlValue);
}

Result<PatientState> fromSqlValue(const QString &text)
{
    // Shares the tolerant search and only turns a miss into an error.
    if (const auto state = tryFromSqlValue(text))
        return Ok(*state);
    return Err(AppError(QStringLiteral("Unbekannter PatientState: ") + text));
}

std::optional<PatientState> tryFromSqlValue(const QString &text)
{
    for (const StateTexts &entry : stateTexts) {
        if (text == QLatin1String(entry.sqlValue))
            return entry.state;
    }
    return std::nullopt;
}

QString stateName(PatientState state)
{
    return QString::fromLatin1(textsOf(state).name);
}
