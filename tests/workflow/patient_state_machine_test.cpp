/*
 * Checks that state changes and error texts reach both the stored order and the log. The fixture
 * holds one order with an old error text in a fake repository; the tests call transitionTo or
 * setError on it through runTask, then compare the row and the log text. Setting the repository's
 * failure member makes its store calls fail. A failed transition comes back as an error result,
 * whereas a failed setError leaves nothing but a log entry.
 */
#include "workflow/patient_state_machine.h"

#include "foundation/log/log_service.h"
#include "support/fake_patient_repository.h"
#include "support/task_runner.h"
#include "support/log_text.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::FakePatientRepository;
using testing_support::runTask;

namespace {

using testing_support::logText;

class PatientStateMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log service is reached through static calls and outlives a test, so it is reset here
        // and again in TearDown; lines left by an earlier test could otherwise satisfy the
        // contains checks.
        LogService::resetForTesting();
        ASSERT_TRUE(m_dataDir.isValid());
        ASSERT_TRUE(runTask(LogService::initialize(m_dataDir.path())).isOk());
        m_order.pkUuid = QStringLiteral("6f1c2a4e-8a53-4a8f-9d57-1c1f0b9e2b11");
        m_order.state = toSqlValue(PatientState::mmoinfexport);
        m_order.errortext = QStringLiteral("old error");
        m_repository.rows.insert(m_order.pkUuid, m_order);
    }
    void TearDown() override { LogService::resetForTesting(); }

    QTemporaryDir m_dataDir;
    FakePatientRepository m_repository;
    PatientStateMachine m_machine{m_repository};
    Patient m_order;
};

TEST_F(PatientStateMachineTest, TransitionStoresEveryStateEmptiesTheErrorAndLogsIt)
{
    for (const PatientState state : allPatientStates) {
        SCOPED_TRACE(toSqlValue(state).toStdString());
        // The previous pass emptied the text, so without this line only the first state would
        // prove that a transition clears it.
        m_repository.rows[m_order.pkUuid].errortext = QStringLiteral("old error");
        const Result<void> result = runTask(m_machine.transitionTo(m_order.pkUuid, state));
        ASSERT_TRUE(result.isOk());
        EXPECT_EQ(m_repository.rows[m_order.pkUuid].state, toSqlValue(state));
        // An unset optional does not equal QString(), so this holds only if the transition stored
        // an empty text instead of removing the value.
        EXPECT_EQ(m_repository.rows[m_order.pkUuid].errortext, QString());
        // The closing newline keeps one state name from matching as the start of another:
        // MMOINFEXPORT is also the beginning of MMOINFEXPORT_READY.
        EXPECT_TRUE(logText().contains(QStringLiteral("│ 🐛 Patient ") + m_order.pkUuid + QStringLiteral(" → ")
                                       + toSqlValue(state) + QLatin1Char('\n')));
    }
}

TEST_F(PatientStateMachineTest, TransitionToTheSameStateOrAnUnknownKeySucceeds)
{
    ASSERT_TRUE(runTask(m_machine.transitionTo(m_order.pkUuid, PatientState::mmoinfexport)).isOk());
    EXPECT_EQ(m_repository.rows[m_order.pkUuid].errortext, QString());

    // A key without a row counts as success and is logged like a real transition, but no row is
    // created for it: the size stays 1.
    ASSERT_TRUE(runTask(m_machine.transitionTo(QStringLiteral("no-such-order"), PatientState::done)).isOk());
    EXPECT_TRUE(logText().contains(QStringLiteral("Patient no-such-order → DONE")));
    EXPECT_EQ(m_repository.rows.size(), 1);
}

TEST_F(PatientStateMachineTest, FailedTransitionYieldsAnErrorWithItsCauseAndLogsIt)
{
    m_repository.failure = std::runtime_error("database is locked");
    const Result<void> result = runTask(m_machine.transitionTo(m_order.pkUuid, PatientState::done));

    ASSERT_TRUE(result.isErr());
    // The message is a fixed text; the database's own wording is reachable only through cause().
    EXPECT_EQ(result.error().message(), QStringLiteral("State transition failed"));
    EXPECT_FALSE(result.error().code().has_value());
    EXPECT_EQ(describeException(result.error().cause()), QStringLiteral("database is locked"));
    ASSERT_TRUE(result.error().stackTrace().has_value());
    EXPECT_FALSE(result.error().stackTrace()->isEmpty());

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("│ ⛔ State transition failed for ") + m_order.pkUuid));
    EXPECT_TRUE(log.contains(QStringLiteral("│ database is locked")));
    // The arrow line stands for a stored transition, so it must be absent when the store failed.
    EXPECT_FALSE(log.contains(QStringLiteral(" → DONE")));
    EXPECT_EQ(m_repository.rows[m_order.pkUuid].state, toSqlValue(PatientState::mmoinfexport));
}

TEST_F(PatientStateMachineTest, SetErrorRecordsTheTextKeepsTheStateAndWarns)
{
    runTask(m_machine.setError(m_order, QStringLiteral("x")));
    EXPECT_EQ(m_repository.rows[m_order.pkUuid].errortext, QStringLiteral("x"));
    EXPECT_EQ(m_repository.rows[m_order.pkUuid].state, toSqlValue(PatientState::mmoinfexport));
    EXPECT_TRUE(logText().contains(QStringLiteral("│ ⚠️ Patient ") + m_order.pkUuid + QStringLiteral(" error: x")));

    // The recorded text lasts until the next successful transition, which empties it.
    ASSERT_TRUE(runTask(m_machine.transitionTo(m_order.pkUuid, PatientState::mmoinfexportReady)).isOk());
    EXPECT_EQ(m_repository.rows[m_order.pkUuid].errortext, QString());
}

TEST_F(PatientStateMachineTest, FailedSetErrorIsLoggedAndDropped)
{
    m_repository.failure = std::runtime_error("disk I/O error");
    // The task yields no result to inspect, so the log is where the lost write shows up.
    EXPECT_NO_THROW(runTask(m_machine.setError(m_order, QStringLiteral("x"))));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("│ ⛔ Could not persist error for ") + m_order.pkUuid));
    EXPECT_TRUE(log.contains(QStringLiteral("│ disk I/O error")));
    EXPECT_FALSE(log.contains(QStringLiteral(" error: x")));
}

} // namespace
