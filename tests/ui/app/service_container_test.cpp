/*
 * Checks how the service container creates, connects and tears down its services, using a real
 * container over a temporary data directory in each test. Services come into being when asked for
 * and are shared afterwards, and the store opens with the first statement. What happens on
 * destruction is read from outside, by the order of the log's lines and by the write-ahead log
 * file being gone.
 */
#include "ui/app/service_container.h"

#include "ui/app/navigation_index.h"
#include "ui/app/processing_error_feed.h"
#include "workflow/processing_service.h"
#include "workflow/reachability_service.h"

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "workflow/settings_service.h"
#include "api/api_server.h"
#include "store/database/app_database.h"
#include "store/database/daos/system_dao.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "support/task_runner.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

// Compares addresses, not contents: two calls must give the very same object, or parts of the
// program would work on separate state.
TEST(ServiceContainerTest, EntriesAreCreatedOnceAndShared)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};

    EXPECT_EQ(&container.database(), &container.database());
    EXPECT_EQ(&container.patientRepository(), &container.patientRepository());
    EXPECT_EQ(&container.settingsService(), &container.settingsService());
    EXPECT_EQ(&container.stateMachine(), &container.stateMachine());
    EXPECT_EQ(&container.systemRepository(), &container.systemRepository());
    EXPECT_EQ(&container.mmoRepository(), &container.mmoRepository());
}

TEST(ServiceContainerTest, TheStoreOpensAtTheFirstStatementNotAtCreation)
{
    QTemporaryDir dataDir;
    // A subfolder that does not exist yet, so the database file found later can only come from the
    // container.
    const DataLayout layout(dataDir.path() + QStringLiteral("/Velmora"));
    {
        ServiceContainer container{layout, layout.root() + QStringLiteral("/vdds_mmi.ini")};
        // Called for the creation alone. Neither service may run a statement while it is being
        // built, or the file would already exist at the check below.
        container.stateMachine();
        container.settingsService();
        EXPECT_FALSE(QFile::exists(layout.databaseFile()));

        // The first statement: it opens the store and thereby creates the file. A new store
        // already answers with the settings row of id 1.
        const Setting setting = runTask(container.settingsService().get());
        EXPECT_EQ(setting.id, 1);
        EXPECT_TRUE(QFile::exists(layout.databaseFile()));
    }
    // Tearing down closed the connection: the write-ahead log was folded back and removed.
    EXPECT_FALSE(QFile::exists(layout.databaseFile() + QStringLiteral("-wal")));
}

TEST(ServiceContainerTest, TheErrorFeedPassesOnTheProcessingLoopsErrors)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
    ProcessingErrorFeed &feed = container.processingErrorFeed();
    EXPECT_EQ(&feed, &container.processingErrorFeed());

    QList<ProcessingError> received;
    // Serves as the receiver's context: the connection ends with it. It is declared after the list
    // and so destroyed before it, which keeps the lambda from writing to a list that is gone.
    QObject screen;
    QObject::connect(&feed, &ProcessingErrorFeed::errorOccurred, &screen,
                     [&received](const ProcessingError &error) { received.append(error); });
    const ProcessingError error{QStringLiteral("Jürgen Müller"), QStringLiteral("MMOEXPORT timeout")};
    // No loop is running; the signal is emitted by hand. The list is checked right after, so the
    // feed has to pass the error on within the emission.
    Q_EMIT container.processingService().errorOccurred(error);
    EXPECT_EQ(received, QList<ProcessingError>{error});
}

TEST(ServiceContainerTest, TheReachabilityServiceIsToldOfEveryChangeOfTheSystemsTable)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
    ReachabilityService &reachability = container.reachabilityService();
    EXPECT_EQ(&reachability, &container.reachabilityService());
    // Attached before start(), so that the first check cannot be missed.
    QSignalSpy checks(&reachability, &ReachabilityService::checkFinished);
    reachability.start();
    // The first check has to be over before the system is added; otherwise that check might find
    // the system and the watch would not be tested.
    ASSERT_TRUE(QTest::qWaitFor([&checks] { return !checks.isEmpty(); }, 5000));
    // The table's first delivery may ask for one more check; let it pass.
    runTask(container.database().systemDao().getAll());
    QCoreApplication::processEvents();

    // Its period is 30 s: only the watch of the table can bring the new system in time.
    PartialSystem system;
    system.pkUuid = QStringLiteral("s1");
    system.bvs = QStringLiteral("XRAY1");
    system.name = QStringLiteral("Röntgen 1");
    runTask(container.database().systemDao().upsert(system));
    // An entry for s1 appears once a check has covered it. The wait of 5 s is well below the
    // period of 30 s.
    ASSERT_TRUE(
        QTest::qWaitFor([&reachability] { return reachability.state(QStringLiteral("s1")).has_value(); }, 5000));
    // The system was stored without a program path, so it counts as unreachable for that reason,
    // and this one system is enough to make allReachable() false.
    EXPECT_EQ(reachability.state(QStringLiteral("s1"))->reason, QStringLiteral("Programm fehlt: PATDATIMPORT"));
    EXPECT_FALSE(reachability.allReachable());
}

TEST(ServiceContainerTest, TheNavigationIndexStartsAtZeroAndAnnouncesEachChange)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path()), dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
    NavigationIndex &index = container.navigationIndex();
    EXPECT_EQ(&index, &container.navigationIndex());
    EXPECT_EQ(index.value(), 0);

    QSignalSpy changes(&index, &NavigationIndex::changed);
    // From 0 to 2 announces 2, setting 2 again announces nothing, and from 2 to 1 announces 1: two
    // signals for three calls.
    index.setValue(2);
    index.setValue(2);
    index.setValue(1);
    EXPECT_EQ(index.value(), 1);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 2);
    EXPECT_EQ(changes.at(1).at(0).toInt(), 1);
}

TEST(ServiceContainerTest, TearingDownEndsTheApiThenThePeriodicServicesThenClosesTheStore)
{
    QTemporaryDir dataDir;
    const DataLayout layout(dataDir.path());
    // The log is static and may still be set up from an earlier test. It starts before the
    // container and outlasts it, so the lines written during teardown land in this directory.
    LogService::resetForTesting();
    ASSERT_TRUE(runTask(LogService::initialize(layout.root())).isOk());
    {
        ServiceContainer container{layout, dataDir.filePath(QStringLiteral("vdds_mmi.ini"))};
        PartialSetting setting;
        setting.apiPort = 0;
        runTask(container.settingsService().save(setting));
        ASSERT_TRUE(runTask(container.apiServer().start([] { return false; }, [] { return false; })).isOk());
        container.reachabilityService().start();
        container.sidexisInboxService().start();
    }
    // Flushed before the file is read, so that the last lines of the teardown are in it.
    LogService::flush();
    QFile log(LogService::logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    LogService::resetForTesting();

    // Each stops before what it calls goes: the API before the services behind its routes,
    // the reachability check (which the systems watch calls) before the watch's store, the
    // Sidexis inbox before the repositories it writes.
    const qsizetype api = text.indexOf(QStringLiteral("ApiServer: stopped"));
    const qsizetype reachability = text.indexOf(QStringLiteral("ReachabilityService stopped"));
    const qsizetype inbox = text.indexOf(QStringLiteral("SidexisInboxService: gestoppt"));
    EXPECT_GE(api, 0);
    EXPECT_GT(reachability, api);
    EXPECT_GT(inbox, reachability);
    // The store was closed last: the write-ahead log was folded back and removed.
    EXPECT_FALSE(QFile::exists(layout.databaseFile() + QStringLiteral("-wal")));
}

} // namespace
