/*
 * Runs the processing loop on a 10 ms timer against a test database, with fake processors in place
 * of the real stages. A poll fetches the orders waiting in a handled state and passes them to that
 * state's processor; a failure is stored in the order, logged and published through errorOccurred.
 * The tests wait for conditions instead of fixed times, then compare call lists, rows, log text
 * and signal counts. makeService() has to come before waitForPolls() and publishedErrors(),
 * because it creates their spies, and settle() brings the loop to rest before results are
 * compared.
 */
#include "workflow/processing_service.h"

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "store/database/database_error.h"
#include "store/database/database_test.h"
#include "store/repositories/patient_repository_impl.h"
#include "domain/services/i_stage_processor.h"
#include "domain/services/stage_failure.h"
#include "support/log_text.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using testing_support::logText;

using namespace std::chrono_literals;
using database_testing::DatabaseTest;

// Short enough for several polls to pass within one wait; the start line in the log shows it as
// "10ms".
constexpr auto TestPeriod = 10ms;
const QString Bvs = QStringLiteral("ROENTGEN");

/// A stage processor that records its hand-overs and does what the test tells it:
/// fail, move the order on, or nothing; optionally it first waits until released.
class FakeProcessor : public QObject, public IStageProcessor
{
    Q_OBJECT

public:
    FakeProcessor(PatientState state, QStringList *journal)
        : m_state(state)
        , m_journal(journal)
    {
    }

    PatientState handledState() const override { return m_state; }

    // Notes the call before any waiting, so a blocked hand-over is already visible in calls and
    // active. After the wait a set failure wins over moveTo: the order then keeps its state. The
    // order is taken by value, so the coroutine holds its own copy while suspended.
    QCoro::Task<> process(Patient order) override
    {
        calls << order.pkUuid;
        m_journal->append(toSqlValue(m_state) + QLatin1Char(':') + order.pkUuid);
        // Keeps the highest number of hand-overs under way at the same time: two overlapping calls
        // leave 2 here, two in succession leave 1.
        maxActive = std::max(maxActive, ++active);
        if (blockNext) {
            // Cleared before suspending, so only this call waits and a hand-over that arrives
            // meanwhile runs straight through.
            blockNext = false;
            co_await qCoro(this, &FakeProcessor::released);
        }
        // Counted down before the failure is thrown, so that a failed hand-over does not stay
        // counted as active.
        --active;
        if (failure)
            std::rethrow_exception(failure);
        if (moveTo)
            (void)co_await machine->transitionTo(order.pkUuid, *moveTo);
    }

    // A signal is not remembered, so a release before the processor waits would be lost; the tests
    // therefore wait for active to become 1 first.
    void release() { Q_EMIT released(); }

    QStringList calls;
    int active = 0;
    int maxActive = 0;
    bool blockNext = false;
    std::exception_ptr failure;
    std::optional<PatientState> moveTo;
    // Needed as soon as moveTo is set; addProcessor() fills it in.
    PatientStateMachine *machine = nullptr;

Q_SIGNALS:
    void released();

private:
    PatientState m_state;
    // Shared by the processors of one test and not owned, so that it shows the order of calls
    // across them.
    QStringList *m_journal;
};

/// The real repository, except that the query for one state fails like a broken database.
class QueryFailingRepository : public PatientRepositoryImpl
{
public:
    QueryFailingRepository(PatientDao *dao, PatientState failingState)
        : PatientRepositoryImpl(dao)
        , m_failingState(failingState)
    {
    }

    QCoro::Task<QList<Patient>> getByState(PatientState state) override
    {
        // The function is a coroutine, so the exception reaches the caller when it awaits the
        // task, as an error from the database would.
        if (state == m_failingState)
            throw DatabaseError(QStringLiteral("database disk image is malformed"), 11);
        co_return co_await PatientRepositoryImpl::getByState(state);
    }

private:
    PatientState m_failingState;
};

class ProcessingServiceTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        addSystem(Bvs);
    }

    void TearDown() override
    {
        // The loop comes to rest while the processors and the database still exist, and the log
        // service is reset last because stopping writes a log line.
        settle();
        m_service.reset();
        LogService::resetForTesting();
    }

    FakeProcessor &addProcessor(PatientState state)
    {
        // Held by pointer, so references returned earlier stay valid when the vector grows.
        m_processors.push_back(std::make_unique<FakeProcessor>(state, &m_journal));
        m_processors.back()->machine = &m_machine;
        return *m_processors.back();
    }

    // Brings a previous service to rest before replacing it, so that two loops never poll the same
    // rows. The spies are attached before the caller can start the service and so miss no signal.
    // Without a repository argument the fixture's own one is used.
    ProcessingService &makeService(const QList<IStageProcessor *> &processors,
                                   IPatientRepository *repository = nullptr)
    {
        settle();
        m_service = std::make_unique<ProcessingService>(repository ? *repository : m_repository, processors,
                                                        m_machine, TestPeriod);
        m_errors = std::make_unique<QSignalSpy>(m_service.get(), &ProcessingService::errorOccurred);
        m_polls = std::make_unique<QSignalSpy>(m_service.get(), &ProcessingService::pollFinished);
        return *m_service;
    }

    /// Stops the service and waits until no poll runs any more.
    void settle()
    {
        // There is no service before the first makeService(), nor after a test has destroyed it.
        if (!m_service)
            return;
        run(m_service->stop());
        // stop() ends the timer but not a hand-over already under way, hence the wait. A processor
        // that is still blocked keeps the service polling, so it must be released before this is
        // called.
        EXPECT_TRUE(waitUntil([this] { return !m_service->isPolling(); }));
    }

    bool waitForPolls(qsizetype count)
    {
        return waitUntil([this, count] { return m_polls->size() >= count; });
    }

    QString addOrder(const QString &uuid, PatientState state, const QString &firstname = QStringLiteral("Erika"),
                     const QString &lastname = QStringLiteral("Muster"))
    {
        PartialPatient row = order(uuid, Bvs);
        row.state = toSqlValue(state);
        row.firstname = firstname;
        row.lastname = lastname;
        run(db().patientDao().insertPatient(row));
        return uuid;
    }

    Patient stored(const QString &uuid) { return run(db().patientDao().getByUuid(uuid)).value(); }

    QList<ProcessingError> publishedErrors() const
    {
        QList<ProcessingError> errors;
        for (const QList<QVariant> &arguments : std::as_const(*m_errors))
            errors << arguments.at(0).value<ProcessingError>();
        return errors;
    }

    QList<QTimer *> activeTimers() const
    {
        QList<QTimer *> timers = m_service->findChildren<QTimer *>();
        // A stopped timer may still be a child of the service, so only running ones count.
        timers.removeIf([](const QTimer *timer) { return !timer->isActive(); });
        return timers;
    }

    PatientRepositoryImpl m_repository{&db().patientDao()};
    PatientStateMachine m_machine{m_repository};
    QStringList m_journal;
    std::vector<std::unique_ptr<FakeProcessor>> m_processors;
    // Declared after the processors, the repository and the state machine, so it is destroyed
    // before them; the spies below go before the service they watch.
    std::unique_ptr<ProcessingService> m_service;
    std::unique_ptr<QSignalSpy> m_errors;
    std::unique_ptr<QSignalSpy> m_polls;
};

TEST_F(ProcessingServiceTest, StartIsIdempotentAndLeavesTheFirstPollToTheTimer)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    const QString uuid = addOrder(QStringLiteral("order-a"), PatientState::mmoinfexportReady);
    ProcessingService &service = makeService({&processor});
    EXPECT_FALSE(service.isRunning());

    service.start();
    service.start();

    EXPECT_TRUE(service.isRunning());
    // start() must not poll by itself: nothing has been handed over until the event loop lets the
    // timer fire.
    EXPECT_TRUE(processor.calls.isEmpty());
    EXPECT_EQ(activeTimers().size(), 1);
    EXPECT_EQ(logText().count(QStringLiteral("ProcessingService started (interval: 10ms)\n")), 1);

    ASSERT_TRUE(waitForPolls(1));
    // Only the first call is compared, because the processor leaves the order in its state and
    // further polls may take it again.
    EXPECT_EQ(processor.calls.value(0), uuid);
}

TEST_F(ProcessingServiceTest, StartLogsThePeriod)
{
    // Whole seconds are written in s, even a full minute, and anything finer in ms.
    const struct
    {
        std::chrono::milliseconds period;
        QString text;
    } cases[] = {
        {ProcessingService::DefaultPeriod, QStringLiteral("5s")},
        {60s, QStringLiteral("60s")},
        {250ms, QStringLiteral("250ms")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ProcessingService service(m_repository, {}, m_machine, c.period);
        service.start();
        run(service.stop());
        EXPECT_TRUE(logText().contains(QStringLiteral("ProcessingService started (interval: ") + c.text
                                       + QStringLiteral(")\n")));
    }
    EXPECT_EQ(ProcessingService::DefaultPeriod, 5s);
}

TEST_F(ProcessingServiceTest, StopEndsTheTimerLogsEachTimeAndAllowsARestart)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    ProcessingService &service = makeService({&processor});

    service.start();
    run(service.stop());
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(activeTimers().isEmpty());

    // Unlike a repeated start(), a repeated stop() writes its line again, which gives the count of
    // 2 below.
    run(service.stop());
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(logText().count(QStringLiteral("ProcessingService stopped\n")), 2);

    service.start();
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(activeTimers().size(), 1);
    EXPECT_EQ(logText().count(QStringLiteral("ProcessingService started (interval: 10ms)\n")), 2);
    EXPECT_TRUE(waitForPolls(1));
}

TEST_F(ProcessingServiceTest, AFailureIsRecordedLoggedAndPublishedOnEveryPoll)
{
    // The row keeps the full text, while the signal and the first log line carry it up to the
    // first line break. For "disk I/O error\r\nwhile copying" that is "disk I/O error", without
    // the carriage return. The kind of failure decides the prefix: "Exception: ", "Bad state: "
    // or, for a plain exception, none.
    const struct
    {
        const char *name;
        std::exception_ptr failure;
        QString text;
        QString firstLine;
    } cases[] = {
        {"export timeout",
         std::make_exception_ptr(StageFailure::exception(AppError(
             QStringLiteral("MMOEXPORT timeout: BVS did not set READY=1 within 60s"), ErrorCode::Stage4Timeout))),
         QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s"),
         QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s")},
        {"bad state over two lines",
         std::make_exception_ptr(StageFailure::badState(QStringLiteral("MMOEXPORT gestartet ohne MMO-Einträge\nDetails"))),
         QStringLiteral("Bad state: MMOEXPORT gestartet ohne MMO-Einträge\nDetails"),
         QStringLiteral("Bad state: MMOEXPORT gestartet ohne MMO-Einträge")},
        {"store failure with CRLF", std::make_exception_ptr(std::runtime_error("disk I/O error\r\nwhile copying")),
         QStringLiteral("disk I/O error\r\nwhile copying"), QStringLiteral("disk I/O error")},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uuid = addOrder(QStringLiteral("order-%1").arg(++number), PatientState::mmoinfexportReady,
                                      QStringLiteral("Jürgen"), QStringLiteral("Weiß"));
        FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
        processor.failure = c.failure;
        ProcessingService &service = makeService({&processor});

        service.start();
        // A second error shows that a failed order stays in its state and is tried again by a
        // later poll.
        ASSERT_TRUE(waitUntil([this] { return m_errors->size() >= 2; }));
        settle();

        const QList<ProcessingError> errors = publishedErrors();
        // The counts can be compared only after settle(); before that a hand-over might have been
        // noted whose error was not yet published.
        EXPECT_EQ(errors.size(), processor.calls.size());
        for (const ProcessingError &error : errors)
            EXPECT_EQ(error, (ProcessingError{QStringLiteral("Jürgen Weiß"), c.firstLine, uuid}));
        const Patient row = stored(uuid);
        EXPECT_EQ(row.state, QStringLiteral("MMOINFEXPORT_READY"));
        EXPECT_EQ(row.errortext, c.text);
        const QString log = logText();
        EXPECT_GE(log.count(QStringLiteral("Stage processor failed for patient ") + uuid + QLatin1Char('\n')), 2);
        EXPECT_TRUE(log.contains(QStringLiteral("│ ") + c.firstLine));

        // The order is done with; the next case polls only its own order.
        ASSERT_TRUE(run(m_machine.transitionTo(uuid, PatientState::done)).isOk());
    }
}

TEST_F(ProcessingServiceTest, AnOrderMovedOnIsNotTakenAgain)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    processor.moveTo = PatientState::mmoexportReady;
    const QString uuid = addOrder(QStringLiteral("order-a"), PatientState::mmoinfexportReady);
    ProcessingService &service = makeService({&processor});

    service.start();
    // Three polls for one expected call: the first moves the order to another state, so the later
    // ones no longer find it.
    ASSERT_TRUE(waitForPolls(3));
    settle();

    EXPECT_EQ(processor.calls, QStringList{uuid});
    EXPECT_EQ(stored(uuid).state, QStringLiteral("MMOEXPORT_READY"));
    EXPECT_TRUE(m_errors->isEmpty());
}

TEST_F(ProcessingServiceTest, WithoutWaitingOrdersAPollDoesNothingAndLogsNothing)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    for (const PatientState state : allPatientStates) {
        // One order in each of the other states, so a poll that picked up a foreign state would
        // show in the call list.
        if (state != PatientState::mmoinfexportReady)
            addOrder(QStringLiteral("order-") + toSqlValue(state), state);
    }
    ProcessingService &service = makeService({&processor});
    service.start();
    // Taken after start(), whose own log line would otherwise count as a difference.
    const QString logBefore = logText();

    ASSERT_TRUE(waitForPolls(2));
    // Read before settle(), because stopping adds a line to the log.
    const QString logAfter = logText();
    settle();

    EXPECT_TRUE(processor.calls.isEmpty());
    EXPECT_EQ(logAfter, logBefore);
    EXPECT_TRUE(m_errors->isEmpty());
}

TEST_F(ProcessingServiceTest, ProcessorsRunInTableOrderAndALaterOneReplacesAnEarlierOne)
{
    FakeProcessor &replaced = addProcessor(PatientState::mmoinfexport);
    FakeProcessor &exporter = addProcessor(PatientState::mmoinfexportReady);
    FakeProcessor &replacement = addProcessor(PatientState::mmoinfexport);
    const QString ready = addOrder(QStringLiteral("order-ready"), PatientState::mmoinfexportReady);
    const QString waiting = addOrder(QStringLiteral("order-waiting"), PatientState::mmoinfexport);
    // Two processors claim the same state and the one later in the list gets it. It also runs
    // ahead of the exporter, although it stands behind it in the list.
    ProcessingService &service = makeService({&replaced, &exporter, &replacement});

    service.start();
    ASSERT_TRUE(waitForPolls(2));
    settle();

    EXPECT_TRUE(replaced.calls.isEmpty());
    const QStringList onePoll{QStringLiteral("MMOINFEXPORT:") + waiting, QStringLiteral("MMOINFEXPORT_READY:") + ready};
    // Neither processor moves its order, so each poll adds the same two entries, and two polls
    // give at least four.
    ASSERT_GE(m_journal.size(), 4);
    EXPECT_EQ(m_journal.mid(0, 2), onePoll);
    EXPECT_EQ(m_journal.mid(2, 2), onePoll);
}

TEST_F(ProcessingServiceTest, AFailingQueryIsLoggedWithItsStateAndTheOtherStatesArePolled)
{
    QueryFailingRepository repository(&db().patientDao(), PatientState::mmoinfexportReady);
    FakeProcessor &exporter = addProcessor(PatientState::mmoinfexportReady);
    FakeProcessor &other = addProcessor(PatientState::mmoinfexport);
    addOrder(QStringLiteral("order-ready"), PatientState::mmoinfexportReady);
    const QString waiting = addOrder(QStringLiteral("order-waiting"), PatientState::mmoinfexport);
    ProcessingService &service = makeService({&exporter, &other}, &repository);

    service.start();
    ASSERT_TRUE(waitForPolls(2));
    EXPECT_TRUE(service.isRunning());
    // The repository is local to this test, so polling has to end before the body does.
    settle();

    EXPECT_TRUE(exporter.calls.isEmpty());
    // The state whose query fails comes first in the list, yet both polls still reach the other
    // one.
    EXPECT_EQ(other.calls.mid(0, 2), (QStringList{waiting, waiting}));
    const QString log = logText();
    EXPECT_GE(log.count(QStringLiteral("ProcessingService poll error for state MMOINFEXPORT_READY\n")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("│ database disk image is malformed\n")));
    // A failed query belongs to no single order, so there is nothing to publish and the log alone
    // reports it.
    EXPECT_TRUE(m_errors->isEmpty());
}

TEST_F(ProcessingServiceTest, AfterDisposeAFailureIsStillRecordedButNotPublished)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    processor.blockNext = true;
    processor.failure = std::make_exception_ptr(StageFailure::badState(QStringLiteral("No SYSTEM record for BVS=X")));
    const QString uuid = addOrder(QStringLiteral("order-a"), PatientState::mmoinfexportReady);
    ProcessingService &service = makeService({&processor});

    service.start();
    ASSERT_TRUE(waitUntil([&processor] { return processor.active == 1; }));
    run(service.dispose());
    EXPECT_FALSE(service.isRunning());
    // Disposing ends the timer only; the blocked hand-over goes on, so the service is no longer
    // running but still polling.
    EXPECT_TRUE(service.isPolling());

    processor.release();
    ASSERT_TRUE(waitUntil([&service] { return !service.isPolling(); }));

    // The late failure still reaches the row and the log; just the signal is held back.
    EXPECT_EQ(stored(uuid).errortext, QStringLiteral("Bad state: No SYSTEM record for BVS=X"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Stage processor failed for patient ") + uuid));
    EXPECT_TRUE(m_errors->isEmpty());
    EXPECT_EQ(processor.calls.size(), 1);
}

TEST_F(ProcessingServiceTest, AnOrderIsNotHandedOverAgainWhileItsHandOverRunsEvenAcrossARestart)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    processor.blockNext = true;
    const QString uuid = addOrder(QStringLiteral("order-a"), PatientState::mmoinfexportReady);
    ProcessingService &service = makeService({&processor});

    service.start();
    ASSERT_TRUE(waitUntil([&processor] { return processor.active == 1; }));
    // The first round watches the original timer, the second the one running after a restart. Both
    // must tick at least three times without a second hand-over, so the mark on the busy order has
    // to survive stop() and start().
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first timer" : "timer after restart");
        ASSERT_EQ(activeTimers().size(), 1);
        // Created anew in each round, because the spy has to watch the timer that is active now.
        QSignalSpy ticks(activeTimers().first(), &QTimer::timeout);
        ASSERT_TRUE(waitUntil([&ticks] { return ticks.size() >= 3; }));
        EXPECT_EQ(processor.calls, QStringList{uuid});
        run(service.stop());
        service.start();
    }

    processor.release();
    // Once released, the order is free again; as it never leaves its state, later polls hand it
    // over a second and third time, one after the other.
    ASSERT_TRUE(waitUntil([&processor] { return processor.calls.size() >= 3; }));
    settle();
    EXPECT_EQ(processor.maxActive, 1);
    // The polls went on while the system was busy; they only left its order alone.
    EXPECT_GT(m_polls->size(), processor.calls.size());
}

TEST_F(ProcessingServiceTest, DestroyingTheServiceDuringAHandOverEndsThePollQuietly)
{
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    processor.blockNext = true;
    processor.failure = std::make_exception_ptr(std::runtime_error("late failure"));
    const QString uuid = addOrder(QStringLiteral("order-a"), PatientState::mmoinfexportReady);
    makeService({&processor}).start();
    ASSERT_TRUE(waitUntil([&processor] { return processor.active == 1; }));

    // The hand-over is suspended at this point and the processor outlives the service, so its
    // coroutine resumes with the service already gone.
    m_service.reset();
    processor.release();

    ASSERT_TRUE(waitUntil([&processor] { return processor.active == 0; }));
    // In contrast to dispose(), destruction also drops the record: the late failure reaches
    // neither the row nor the log.
    EXPECT_EQ(stored(uuid).errortext, std::nullopt);
    EXPECT_FALSE(logText().contains(QStringLiteral("late failure")));
}

TEST_F(ProcessingServiceTest, AnOrderOfOneSystemThatHangsHoldsUpNoOtherSystem)
{
    const QString otherBvs = QStringLiteral("PANORAMA");
    addSystem(otherBvs);
    FakeProcessor &processor = addProcessor(PatientState::mmoinfexportReady);
    // Holds only the first hand-over, so the order of the second system can pass through the same
    // processor meanwhile.
    processor.blockNext = true;
    processor.moveTo = PatientState::mmoexportReady;
    const QString stuck = addOrder(QStringLiteral("order-stuck"), PatientState::mmoinfexportReady);
    ProcessingService &service = makeService({&processor});

    service.start();
    ASSERT_TRUE(waitUntil([&processor] { return processor.active == 1; }));
    // Comes while the first system's export hangs.
    PartialPatient row = order(QStringLiteral("order-other"), otherBvs);
    row.state = toSqlValue(PatientState::mmoinfexportReady);
    run(db().patientDao().insertPatient(row));
    ASSERT_TRUE(waitUntil(
        [this] { return stored(QStringLiteral("order-other")).state == QStringLiteral("MMOEXPORT_READY"); }));
    // The stuck order was handed over once and is still active, so the other order was finished
    // beside it, not after it.
    EXPECT_EQ(processor.calls.count(stuck), 1);
    EXPECT_EQ(processor.active, 1);
    EXPECT_TRUE(service.isPolling());

    processor.release();
    ASSERT_TRUE(waitUntil([this, &stuck] { return stored(stuck).state == QStringLiteral("MMOEXPORT_READY"); }));
    settle();
    EXPECT_EQ(processor.calls, (QStringList{stuck, QStringLiteral("order-other")}));
    // Two hand-overs did overlap, one per system, whereas the single-system test above allows no
    // more than one.
    EXPECT_EQ(processor.maxActive, 2);
}

} // namespace

#include "processing_service_test.moc"
