/*
 * Pins the stored text and the name of the patient states with one table that the first two tests
 * share. The round trip goes from state to text and back through both parsers, the order test
 * compares allPatientStates with the table, and the last test feeds text that matches no state
 * exactly.
 */
#include "domain/entities/patient_state.h"

#include <gtest/gtest.h>

namespace {

struct StateRow
{
    PatientState state;
    const char *sqlValue;
    const char *name;
};

// Row order matters: the order test compares by index, so a new state needs the same position here
// as in allPatientStates.
const StateRow stateRows[] = {
    {PatientState::patdatimport, "PATDATIMPORT", "patdatimport"},
    {PatientState::mmoinfexport, "MMOINFEXPORT", "mmoinfexport"},
    {PatientState::mmoinfexportReady, "MMOINFEXPORT_READY", "mmoinfexportReady"},
    {PatientState::mmoexportReady, "MMOEXPORT_READY", "mmoexportReady"},
    {PatientState::mmoexportDelete, "MMOEXPORT_DELETE", "mmoexportDelete"},
    {PatientState::done, "DONE", "done"},
};

TEST(PatientStateTest, EveryStateRoundTripsThroughItsStoredText)
{
    for (const StateRow &row : stateRows) {
        SCOPED_TRACE(row.sqlValue);
        EXPECT_EQ(toSqlValue(row.state), QLatin1String(row.sqlValue));
        EXPECT_EQ(stateName(row.state), QLatin1String(row.name));
        const Result<PatientState> parsed = fromSqlValue(QString::fromLatin1(row.sqlValue));
        ASSERT_TRUE(parsed.isOk());
        EXPECT_EQ(parsed.value(), row.state);
        EXPECT_EQ(tryFromSqlValue(QString::fromLatin1(row.sqlValue)), row.state);
    }
}

TEST(PatientStateTest, StatesKeepWorkflowOrder)
{
    // Fatal because the loop runs to the size of stateRows and would read past the end of a
    // shorter allPatientStates.
    ASSERT_EQ(std::size(allPatientStates), std::size(stateRows));
    for (std::size_t i = 0; i < std::size(stateRows); ++i)
        EXPECT_EQ(allPatientStates[i], stateRows[i].state);
}

TEST(PatientStateTest, UnknownOrWrongCaseTextIsRejected)
{
    for (const char *text : {"mmoexport_ready", "MMOEXPORT_READY ", "", "READY", "mmoexportReady"}) {
        SCOPED_TRACE(text);
        const Result<PatientState> parsed = fromSqlValue(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.isErr());
        EXPECT_EQ(parsed.error().message(), QStringLiteral("Unbekannter PatientState: ") + QLatin1String(text));
        EXPECT_FALSE(parsed.error().code().has_value());
        EXPECT_EQ(tryFromSqlValue(QString::fromLatin1(text)), std::nullopt);
    }
}

} // namespace
