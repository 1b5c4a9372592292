/*
 * Checks how repeated error reports are folded into one open failure per order, and what closes it
 * again. The loop has no processors and is not started; report() emits its errorOccurred signal by
 * hand, and recheck() makes the failures object compare its open entries with the stored orders.
 * Two signal spies count starts and ends, while current() shows what is still open.
 */
#include "workflow/patient_state_machine.h"
#include "workflow/processing_failures.h"
#include "workflow/processing_service.h"
#include "support/fake_patient_repository.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

/// The failures behind a processing loop that never runs: the test reports for it.
class ProcessingFailuresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored text carries the prefix "Exception: ", while the tests report the bare
        // message "kaputt"; a recheck must not take that difference for a new error.
        addOrder(QStringLiteral("a"), QStringLiteral("Exception: kaputt"));
        addOrder(QStringLiteral("b"), QStringLiteral("Exception: auch kaputt"));
    }

    void addOrder(const QString &key, const QString &error)
    {
        Patient row;
        row.pkUuid = key;
        row.state = toSqlValue(PatientState::mmoinfexportReady);
        row.errortext = error;
        m_orders.rows.insert(key, row);
    }

    void report(const QString &key, const QString &message)
    {
        Q_EMIT m_loop.errorOccurred(ProcessingError{QStringLiteral("Anna Muster"), message, key});
    }

    /// Rechecks and waits for the look to end (the fake answers at once).
    void recheck()
    {
        m_failures.recheck();
        QCoreApplication::processEvents();
    }

    testing_support::FakePatientRepository m_orders;
    PatientStateMachine m_machine{m_orders};
    ProcessingService m_loop{m_orders, {}, m_machine};
    // Each object here uses ones declared above it, so the declaration order matters: construction
    // runs downwards and destruction upwards, and the spies go first.
    ProcessingFailures m_failures{m_loop, m_orders};
    QSignalSpy m_started{&m_failures, &ProcessingFailures::failureStarted};
    QSignalSpy m_ended{&m_failures, &ProcessingFailures::failureEnded};
};

} // namespace

TEST_F(ProcessingFailuresTest, ARetryThatFailsTheSameWayIsPassedOnOnce)
{
    report(QStringLiteral("a"), QStringLiteral("kaputt"));
    report(QStringLiteral("a"), QStringLiteral("kaputt"));
    report(QStringLiteral("a"), QStringLiteral("kaputt"));
    EXPECT_EQ(m_started.size(), 1);

    // Another text, or another order, is a new failure.
    report(QStringLiteral("a"), QStringLiteral("anders kaputt"));
    report(QStringLiteral("b"), QStringLiteral("kaputt"));
    // One start for the three equal reports, one for the new text of "a" and one for "b", although
    // "b" repeats a text already seen for "a".
    ASSERT_EQ(m_started.size(), 3);
    EXPECT_EQ(m_started.at(1).at(0).value<ProcessingError>().message, QStringLiteral("anders kaputt"));
    EXPECT_EQ(m_started.at(2).at(0).value<ProcessingError>().orderKey, QStringLiteral("b"));
    // Entries are kept by order key: the second text of "a" took the place of the first, so three
    // starts leave two entries.
    EXPECT_EQ(m_failures.current().size(), 2);
}

TEST_F(ProcessingFailuresTest, AFailureEndsWhenItsOrderHasNoErrorAnyMore)
{
    struct Case
    {
        const char *name;
        std::function<void(Patient &)> change;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"the error text is cleared", [](Patient &row) { row.errortext.reset(); }, true},
        {"the order moved on (its text emptied)",
         [](Patient &row) {
             row.state = toSqlValue(PatientState::mmoexportReady);
             // The text is empty here and unset in the first case; both count as no error.
             row.errortext = QString();
         },
         true},
        {"the order is hidden", [](Patient &row) { row.hidden = true; }, true},
        {"the error text is another one", [](Patient &row) { row.errortext = QStringLiteral("Exception: neu"); }, false},
        {"nothing changed", [](Patient &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the spy is emptied and the row written afresh, which
        // also undoes a hidden flag. The fourth case leaves its failure open, so the report in the
        // fifth is a mere repeat; that does no harm, as starts are not counted here.
        m_ended.clear();
        addOrder(QStringLiteral("a"), QStringLiteral("Exception: kaputt"));
        report(QStringLiteral("a"), QStringLiteral("kaputt"));
        c.change(m_orders.rows[QStringLiteral("a")]);
        recheck();
        EXPECT_EQ(m_ended.size(), c.ends ? 1 : 0);
        EXPECT_EQ(m_failures.current().contains(QStringLiteral("a")), !c.ends);
    }
}

TEST_F(ProcessingFailuresTest, ADeletedOrderEndsItsFailureAndTheSameFailureLaterIsNewAgain)
{
    report(QStringLiteral("a"), QStringLiteral("kaputt"));
    report(QStringLiteral("b"), QStringLiteral("auch kaputt"));
    m_orders.rows.remove(QStringLiteral("a"));
    recheck();
    ASSERT_EQ(m_ended.size(), 1);
    EXPECT_EQ(m_ended.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_TRUE(m_failures.current().contains(QStringLiteral("b")));

    report(QStringLiteral("a"), QStringLiteral("kaputt"));
    // Starts for "a", "b" and "a" again make three: once a failure has ended it is forgotten, so
    // the same text counts as new.
    EXPECT_EQ(m_started.size(), 3);
}

TEST_F(ProcessingFailuresTest, AnOrderThatCannotBeReadKeepsItsFailure)
{
    report(QStringLiteral("a"), QStringLiteral("kaputt"));
    // A failed read says nothing about the order's error, so the entry has to stay until a later
    // look succeeds.
    m_orders.failure = std::runtime_error("database is locked");
    recheck();
    EXPECT_EQ(m_ended.size(), 0);
    EXPECT_TRUE(m_failures.current().contains(QStringLiteral("a")));

    m_orders.failure.reset();
    m_orders.rows[QStringLiteral("a")].errortext.reset();
    recheck();
    EXPECT_EQ(m_ended.size(), 1);
}
