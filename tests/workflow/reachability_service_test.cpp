/*
 * Runs a ReachabilityService against the test database, real files in a temporary folder and a
 * clock the tests move by hand. The fixture wraps the repository so that reads can fail, wraps the
 * path checks so that the asking threads are noted, and spies on the service's two signals. A test
 * adds its systems, calls create(), then start(), and waits with checked() for checks to end
 * before it looks at states, signal counts and captured log lines. Tests with a period of one hour
 * prove what triggers a check, those with 10 ms prove what repeated checks do.
 */
#include "workflow/reachability_service.h"

#include "foundation/log/log_service.h"
#include "store/database/database_error.h"
#include "store/database/database_test.h"
#include "store/repositories/system_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

using namespace std::chrono_literals;
using database_testing::DatabaseTest;

/// The file system's answers, with the threads that asked.
struct AskedThreads
{
    // Guards the list, since the path checks may append from another thread while the test thread
    // reads it.
    QMutex mutex;
    QList<QThread *> threads;

    void note()
    {
        QMutexLocker lock(&mutex);
        threads.append(QThread::currentThread());
    }
    // An empty list gives false, so a test in which the file system was never asked cannot pass by
    // accident.
    bool allOff(QThread *thread)
    {
        QMutexLocker lock(&mutex);
        return !threads.isEmpty() && !threads.contains(thread);
    }
};

/// The real repository, except that reading the visible systems fails while told to.
class FailingSystems : public SystemRepositoryImpl
{
public:
    using SystemRepositoryImpl::SystemRepositoryImpl;

    // The co_return makes this a coroutine, so the exception is kept in the returned task and
    // reaches the caller at its co_await, not at the call itself.
    QCoro::Task<QList<System>> getActive() override
    {
        if (failing)
            throw DatabaseError(QStringLiteral("database is locked"), 5);
        co_return co_await SystemRepositoryImpl::getActive();
    }

    // Read at each call, so a test can switch failures on and off while the service runs.
    bool failing = false;
};

class ReachabilityServiceTest : public DatabaseTest
{
protected:
    // The log is reset before the writer is set, so lines from an earlier test are not counted
    // here. The program file is created last, so each test begins with a runnable m_program.
    void SetUp() override
    {
        LogService::resetForTesting();
        LogService::setConsoleWriterForTesting([this](const QString &line) { m_lines.append(line); });
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        m_program = m_dir.filePath(QStringLiteral("exchange.exe"));
        setProgram(true);
    }

    void TearDown() override
    {
        // The service goes before the log is reset, because it may still log and its clock reads
        // this fixture.
        m_service.reset();
        LogService::resetForTesting();
    }

    /// Puts the exchange program in place (executable) or takes it away.
    void setProgram(bool present)
    {
        // Removal is asserted, so taking the program away twice fails. A failed ASSERT leaves this
        // helper but not the test that called it.
        if (!present) {
            ASSERT_TRUE(QFile::remove(m_program));
            return;
        }
        // Opening for writing is enough to create the file. It stays empty, as it is looked up but
        // not run.
        QFile file(m_program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    /// A VDDS system whose three exchanges all run `program`.
    void addVdds(const QString &key, const QString &program, bool hidden = false)
    {
        // The key serves as id and name, its upper-case form as bvs. States are therefore looked
        // up with "broken", while the log is searched for "BROKEN". Adding a key a second time
        // replaces the paths of that system.
        PartialSystem system;
        system.pkUuid = key;
        system.bvs = key.toUpper();
        system.name = key;
        system.patdatimport = program;
        system.mmoinfexport = program;
        system.mmoexport = program;
        system.bvsInterface = QStringLiteral("VDDS");
        system.hidden = hidden;
        run(db().systemDao().upsert(system));
    }

    // Builds the service without starting it, so a test can check or change something before the
    // first check. A second call would replace the service and its spies but leave m_seen as it
    // was.
    ReachabilityService &create(std::chrono::milliseconds period)
    {
        const PathChecks local = PathChecks::local();
        // The lambdas share ownership of the record, so a check still running on another thread
        // can note itself even if the fixture is gone.
        auto asked = m_asked;
        const PathChecks checks(
            [local, asked](const QString &path) {
                asked->note();
                return local.isExecutableFile(path);
            },
            [local, asked](const QString &path) {
                asked->note();
                return local.isFolder(path);
            },
            [local, asked](const QString &path) {
                asked->note();
                return local.isWritableFolder(path);
            });
        // The clock lambda reads m_now whenever the service asks, so moving m_now takes effect
        // without building a new service.
        m_service = std::make_unique<ReachabilityService>(m_repository, checks, period, [this] { return m_now; });
        // Both spies are attached before a test can call start(), so the first check's signals are
        // counted too.
        m_checks = std::make_unique<QSignalSpy>(m_service.get(), &ReachabilityService::checkFinished);
        m_changes = std::make_unique<QSignalSpy>(m_service.get(), &ReachabilityService::changed);
        return *m_service;
    }

    /// Waits until `more` checks have ended since the last wait or mark. Counted from there, not
    /// from the call: a check may end before the call that asked for it returns, when the
    /// store and the pool answer at once.
    bool checked(int more = 1)
    {
        // With m_seen at 1, checked(3) waits for a total of 4 ended checks.
        const qsizetype target = m_seen + more;
        const bool reached = waitUntil([this, target] { return m_checks->size() >= target; });
        // Takes the real count, not the target: with a short period more checks may have ended,
        // and those must not satisfy the next wait.
        m_seen = m_checks->size();
        return reached;
    }
    /// Counts the checks from here on.
    void mark() { m_seen = m_checks->size(); }

    QStringList linesWith(const QString &text) const { return m_lines.filter(text); }

    QStringList m_lines;
    QString m_program;
    QDateTime m_now{QDate(2026, 12, 15), QTime(9, 5)};
    // The DAO's address is taken while the fixture is being constructed, which is before SetUp
    // runs.
    FailingSystems m_repository{&db().systemDao()};
    std::shared_ptr<AskedThreads> m_asked = std::make_shared<AskedThreads>();
    std::unique_ptr<ReachabilityService> m_service;
    std::unique_ptr<QSignalSpy> m_checks;
    std::unique_ptr<QSignalSpy> m_changes;
    qsizetype m_seen = 0;
};

} // namespace

TEST_F(ReachabilityServiceTest, ChecksEveryVisibleSystemAtStartOffTheWindowThread)
{
    addVdds(QStringLiteral("good"), m_program);
    addVdds(QStringLiteral("broken"), m_dir.filePath(QStringLiteral("missing.exe")));
    addVdds(QStringLiteral("hidden"), m_dir.filePath(QStringLiteral("missing.exe")), true);
    ReachabilityService &service = create(1h);
    // A system without a result does not count as unreachable; state() tells the two apart by
    // returning nullopt.
    EXPECT_TRUE(service.allReachable()); // nothing known yet
    EXPECT_EQ(service.state(QStringLiteral("good")), std::nullopt);

    service.start();
    // With a period of one hour, the check that ends here is the one start() asked for.
    ASSERT_TRUE(checked());
    EXPECT_EQ(service.state(QStringLiteral("good")), Reachability{});
    EXPECT_EQ(service.state(QStringLiteral("broken")),
              (Reachability{false, m_now,
                            QStringLiteral("Programm fehlt: ")
                                + QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("missing.exe")))}));
    EXPECT_EQ(service.state(QStringLiteral("hidden")), std::nullopt);
    EXPECT_FALSE(service.allReachable());
    // Two systems got their first result, yet there is one signal: changed is sent per check, not
    // per system.
    EXPECT_EQ(m_changes->size(), 1);
    EXPECT_TRUE(m_asked->allOff(QCoreApplication::instance()->thread()));
    // Going unreachable is logged with the system and the reason; a first "reachable" is not.
    ASSERT_EQ(linesWith(QStringLiteral("not reachable")).size(), 1);
    EXPECT_TRUE(linesWith(QStringLiteral("not reachable")).first().contains(QStringLiteral("BROKEN")));
    EXPECT_TRUE(linesWith(QStringLiteral("not reachable")).first().contains(QStringLiteral("Programm fehlt: ")));
    EXPECT_TRUE(linesWith(QStringLiteral("reachable again")).isEmpty());
}

TEST_F(ReachabilityServiceTest, ThePeriodFindsAChangeTellsItOnceAndKeepsSinceWhen)
{
    addVdds(QStringLiteral("xray"), m_program);
    ReachabilityService &service = create(10ms);
    service.start();
    ASSERT_TRUE(checked());
    ASSERT_EQ(service.state(QStringLiteral("xray")), Reachability{});
    // The first result has already been announced, so the count is taken as a base and later
    // checks are measured against it.
    const qsizetype changesWhileFine = m_changes->size();
    ASSERT_TRUE(checked(3));
    EXPECT_EQ(m_changes->size(), changesWhileFine);

    // The clock stands still until it is moved below, so this is the time the service must record
    // for the loss.
    const QDateTime gone = m_now;
    setProgram(false);
    ASSERT_TRUE(waitUntil([&service] { return !service.state(QStringLiteral("xray"))->reachable; }));
    const qsizetype changesWhenGone = m_changes->size();
    EXPECT_EQ(changesWhenGone, changesWhileFine + 1);
    // Moves the clock from 09:05:00 to 09:06:30. If later checks renewed the time, since would no
    // longer equal gone.
    m_now = m_now.addSecs(90);
    // waitUntil does not move m_seen, so without this the checks that ended during that wait would
    // already satisfy checked(3).
    mark();
    ASSERT_TRUE(checked(3));
    EXPECT_EQ(m_changes->size(), changesWhenGone);
    EXPECT_EQ(service.state(QStringLiteral("xray"))->since, gone);
    EXPECT_EQ(linesWith(QStringLiteral("not reachable")).size(), 1);

    setProgram(true);
    ASSERT_TRUE(waitUntil([&service] { return service.state(QStringLiteral("xray"))->reachable; }));
    mark();
    ASSERT_TRUE(checked(3));
    // The return adds one signal, and the three further checks that find the same result add none.
    EXPECT_EQ(m_changes->size(), changesWhenGone + 1);
    EXPECT_EQ(linesWith(QStringLiteral("reachable again")).size(), 1);
    EXPECT_EQ(linesWith(QStringLiteral("not reachable")).size(), 1);
    EXPECT_TRUE(service.allReachable());
}

TEST_F(ReachabilityServiceTest, AChangeOfTheSystemsIsCheckedAtOnceWhileRunning)
{
    addVdds(QStringLiteral("xray"), m_program);
    ReachabilityService &service = create(1h);
    service.systemsChanged();
    // Delivers whatever might be queued, so a count of zero means that no check was begun, not
    // that its signal is still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checks->size(), 0); // not started

    service.start();
    ASSERT_TRUE(checked());
    addVdds(QStringLiteral("opg"), m_dir.filePath(QStringLiteral("missing.exe")));
    service.systemsChanged();
    // The next periodic check is an hour away, so this one can come only from systemsChanged().
    ASSERT_TRUE(checked());
    EXPECT_FALSE(service.state(QStringLiteral("opg"))->reachable);
    EXPECT_FALSE(service.allReachable());
    EXPECT_EQ(service.unreachableSystems(), QStringList{QStringLiteral("opg")});

    // Hidden, the broken system is no longer watched.
    run(db().systemDao().setHidden(QStringLiteral("opg"), true));
    service.systemsChanged();
    ASSERT_TRUE(checked());
    EXPECT_EQ(service.state(QStringLiteral("opg")), std::nullopt);
    EXPECT_TRUE(service.allReachable());
    EXPECT_TRUE(service.unreachableSystems().isEmpty());
    // One signal for the first result of xray, one when opg is found broken and one when opg drops
    // out.
    EXPECT_EQ(m_changes->size(), 3);
}

TEST_F(ReachabilityServiceTest, AReasonThatChangesIsToldAgainAndStopEndsTheChecks)
{
    const QString other = m_dir.filePath(QStringLiteral("other.exe"));
    addVdds(QStringLiteral("xray"), m_dir.filePath(QStringLiteral("missing.exe")));
    ReachabilityService &service = create(10ms);
    service.start();
    ASSERT_TRUE(checked());
    const QDateTime since = service.state(QStringLiteral("xray"))->since;

    m_now = m_now.addSecs(60);
    // The same key again, so the row now names another missing program and the system stays
    // unreachable for a new reason.
    addVdds(QStringLiteral("xray"), other);
    ASSERT_TRUE(waitUntil([&service, other] {
        return service.state(QStringLiteral("xray"))->reason.endsWith(QDir::toNativeSeparators(other));
    }));
    // Only the reason is new. The clock moved on by 60 seconds, but since keeps the moment the
    // system was first found unreachable.
    EXPECT_EQ(service.state(QStringLiteral("xray"))->since, since);
    // One line for each reason, however many checks ran with it.
    EXPECT_EQ(linesWith(QStringLiteral("not reachable")).size(), 2);

    service.stop();
    EXPECT_FALSE(service.isRunning());
    // A check may still be under way when stop() returns. Its end must be awaited before the count
    // is taken, or it would look like a check made after the stop.
    ASSERT_TRUE(
        waitUntil([&service] { return service.findChild<QTimer *>() == nullptr && !service.isChecking(); }));
    const qsizetype checks = m_checks->size();
    service.systemsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checks->size(), checks);
    // What was found stays known.
    EXPECT_FALSE(service.allReachable());
}

TEST_F(ReachabilityServiceTest, AFailingReadIsLoggedOnceAndLeavesTheStatesAsTheyWere)
{
    addVdds(QStringLiteral("xray"), m_dir.filePath(QStringLiteral("missing.exe")));
    ReachabilityService &service = create(10ms);
    service.start();
    ASSERT_TRUE(checked());
    const std::optional<Reachability> before = service.state(QStringLiteral("xray"));
    ASSERT_TRUE(before && !before->reachable);
    const qsizetype changes = m_changes->size();

    m_repository.failing = true;
    mark();
    // checkFinished is also sent for a check whose read failed, which is what lets this wait end.
    ASSERT_TRUE(checked(4));
    EXPECT_EQ(linesWith(QStringLiteral("check failed")).size(), 1);
    EXPECT_EQ(linesWith(QStringLiteral("database is locked")).size(), 1) << "the failure is named";
    EXPECT_EQ(service.state(QStringLiteral("xray")), before);
    EXPECT_EQ(m_changes->size(), changes);

    // Back to normal, and a later failure is told again.
    m_repository.failing = false;
    mark();
    // Two checks, because the first to end may have read the systems before the flag was switched.
    // The second began afterwards.
    ASSERT_TRUE(checked(2));
    m_repository.failing = true;
    mark();
    ASSERT_TRUE(checked(2));
    EXPECT_EQ(linesWith(QStringLiteral("check failed")).size(), 2);
}

TEST_F(ReachabilityServiceTest, AProgramThatHangsMakesItsSystemUnreachableUntilItHasEnded)
{
    addVdds(QStringLiteral("xray"), m_program);
    addVdds(QStringLiteral("other"), m_program);
    ReachabilityService &service = create(1h);
    // Told before the first check: the check names it.
    const QDateTime hangsSince(QDate(2026, 12, 15), QTime(8, 42, 31));
    // The service accepts this before start() and keeps it for the first check.
    service.programHangs(QStringLiteral("xray"), hangsSince);
    service.start();
    ASSERT_TRUE(checked());
    // The reason carries the time the program stopped answering, 08:42:31 cut to 08:42, while
    // since is the service's own clock, 09:05.
    const Reachability hanging{false, m_now, QStringLiteral("Programm antwortet nicht seit 08:42")};
    EXPECT_EQ(service.state(QStringLiteral("xray")), hanging);
    EXPECT_EQ(service.state(QStringLiteral("other")), Reachability{});

    // A later check keeps it, and the end is applied at once, without a check.
    m_now = m_now.addSecs(60);
    service.systemsChanged();
    ASSERT_TRUE(checked());
    EXPECT_EQ(service.state(QStringLiteral("xray")), hanging);
    const qsizetype changes = m_changes->size();
    // No event loop runs between this call and the expectations, so the state must change inside
    // the call.
    service.programsEnded(QStringLiteral("xray"));
    EXPECT_EQ(service.state(QStringLiteral("xray")), Reachability{});
    EXPECT_EQ(m_changes->size(), changes + 1);

    // Told while running: unreachable at once, since the moment it was told.
    service.programHangs(QStringLiteral("other"), QDateTime(QDate(2026, 12, 15), QTime(23, 59)));
    // The two times again differ: 23:59 appears only in the text, while since is m_now, by then
    // 09:06.
    EXPECT_EQ(service.state(QStringLiteral("other")),
              (Reachability{false, m_now, QStringLiteral("Programm antwortet nicht seit 23:59")}));
    EXPECT_EQ(m_changes->size(), changes + 2);
    EXPECT_EQ(service.unreachableSystems(), QStringList{QStringLiteral("other")});
    EXPECT_EQ(linesWith(QStringLiteral("OTHER not reachable – Programm antwortet nicht seit 23:59")).size(), 1);
}
