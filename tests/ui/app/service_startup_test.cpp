/*
 * Drives the start-up and restart of the real services through a ShellState, as the application
 * does, and checks the running services, the captured log lines and the shell's errors and banner.
 * A test stores the API port first, then startUp() builds the shell, whose steps call into
 * ServiceStartup, and waits until it is ready. Ports and database files are blocked on purpose to
 * show which failures end the start-up and which leave the other services running. Service signals
 * are emitted by hand to follow them to the banner.
 */
#include "ui/app/service_container.h"
#include "ui/app/service_startup.h"
#include "ui/app/shell_state.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/data_layout.h"
#include "workflow/processing_failures.h"
#include "workflow/processing_service.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "workflow/watchdog_service.h"
#include "api/api_server.h"
#include "store/database/database_test.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "support/offline_updater.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::runTask;

namespace {

using RecordingUpdater = testing_support::OfflineUpdater;

// Replaces the shell's log step with one that does nothing, because SetUp() has already started
// the log. The co_return makes it a coroutine, as the step's type asks.
QCoro::Task<Result<void>> noLogStep()
{
    co_return Ok();
}

/// A real container in a throwaway data directory with the log captured and the API on a
/// port of the test's choice.
class ServiceStartupTest : public ::testing::Test
{
protected:
    // The static services are reset first, since an earlier test may have left them set up. The
    // line writer is in place before the log starts, so that its first lines are captured too.
    void SetUp() override
    {
        ASSERT_TRUE(m_dataDir.isValid());
        TempService::resetForTesting();
        LogService::resetForTesting();
        LogService::setConsoleWriterForTesting([this](const QString &line) { m_lines.append(line); });
        ASSERT_TRUE(runTask(LogService::initialize(m_layout.root())).isOk());
    }

    // The shell goes first, since its steps and the services' signals tie it to the container. The
    // container goes before the log, because services write lines as they stop.
    void TearDown() override
    {
        m_shell.reset();
        m_container.reset();
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    // Only stores the number. An API already listening keeps its port until the services are
    // restarted. The call also opens the store, as it runs a statement.
    void setApiPort(int port)
    {
        PartialSetting setting;
        setting.apiPort = port;
        runTask(m_container->settingsService().save(setting));
    }

    /// Runs the start-up the way the shell does and waits for it to end.
    void startUp()
    {
        // Building the shell is enough to set the steps going; they proceed while the wait below
        // runs the event loop.
        m_shell = std::make_unique<ShellState>(StartupSteps{
            .initializeLog = noLogStep,
            .startServices = [this](ShellState *shell) { return m_startup.run(shell); },
            .restartServices = [this] { return m_startup.restartServices(); },
        });
        // A failing ASSERT leaves this helper but not the test, which then goes on to its own
        // checks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_shell->isReady(); }, 20000));
    }

    /// Index of the first log line holding `text`, -1 when there is none.
    int lineOf(const QString &text) const
    {
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].contains(text))
                return i;
        }
        return -1;
    }

    // The order of these members matters: the layout is made from the directory's path, the
    // container from the layout, and the start-up from the container and the updater.
    QTemporaryDir m_dataDir;
    DataLayout m_layout{m_dataDir.path() + QStringLiteral("/Velmora")};
    QStringList m_lines;
    RecordingUpdater m_updater;
    // Built with the fixture, yet it touches no database file until the first statement, so a test
    // can still prepare or block that file in its body.
    std::unique_ptr<ServiceContainer> m_container =
        std::make_unique<ServiceContainer>(m_layout, m_layout.root() + QStringLiteral("/vdds_mmi.ini"));
    ServiceStartup m_startup{*m_container, m_updater, QUrl(QStringLiteral("https://updates.example/feed.json"))};
    std::unique_ptr<ShellState> m_shell;
};

} // namespace

TEST_F(ServiceStartupTest, BringsTheServicesUpInOrder)
{
    setApiPort(0);
    startUp();

    const QStringList ordered = {
        QStringLiteral("vdds_mmi.ini not found"),
        QStringLiteral("ApiServer: listening on port"),
        QStringLiteral("ProcessingService started (interval: 5s)"),
        QStringLiteral("WatchdogService started"),
        QStringLiteral("SidexisInboxService: gestartet"),
        QStringLiteral("Velmora startup complete"),
    };
    // Each line must come after the one before. A missing line gives -1, which is never greater
    // than the previous position, not even at the first comparison, where that is -1 as well.
    int previous = -1;
    for (const QString &text : ordered) {
        const int line = lineOf(text);
        EXPECT_GT(line, previous) << text.toStdString();
        previous = line;
    }
    // Logged as not found at the beginning and present now: the start-up has written it. The image
    // store's folder, in contrast, is not created by starting.
    EXPECT_TRUE(QFile::exists(m_layout.root() + QStringLiteral("/vdds_mmi.ini")));
    EXPECT_TRUE(QFile::exists(m_layout.tempDirectory()));
    EXPECT_FALSE(QFile::exists(m_layout.imageStoreDirectory()));

    EXPECT_TRUE(m_container->processingService().isRunning());
    EXPECT_TRUE(m_container->watchdogService().isRunning());
    EXPECT_TRUE(m_container->sidexisInboxService().isRunning());
    EXPECT_TRUE(m_container->apiServer().isListening());
    EXPECT_FALSE(m_shell->apiStartError().has_value());
    // The whole list is compared, so a further call to the updater or another order of the two
    // would fail.
    EXPECT_EQ(m_updater.calls,
              (QStringList{QStringLiteral("feed https://updates.example/feed.json"), QStringLiteral("interval 86400")}));
}

TEST_F(ServiceStartupTest, ATakenApiPortIsKeptAsTheShellErrorAndTheRestRuns)
{
    // Keeps its port for the whole test, so the API cannot bind to it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    setApiPort(holder.serverPort());
    startUp();

    const QString expected = QStringLiteral("Exception: REST-API konnte nicht auf Port %1 gestartet werden – Port "
                                            "bereits belegt (läuft noch eine andere Velmora-Instanz?). Details: ")
                                 .arg(holder.serverPort());
    ASSERT_TRUE(m_shell->apiStartError().has_value());
    // Only the beginning is compared, because what follows "Details: " depends on the system's own
    // error text.
    EXPECT_TRUE(m_shell->apiStartError()->startsWith(expected)) << m_shell->apiStartError()->toStdString();
    EXPECT_GE(lineOf(QStringLiteral("ApiServer: ") + expected), 0);
    EXPECT_FALSE(m_container->apiServer().isListening());
    EXPECT_TRUE(m_container->processingService().isRunning());
    EXPECT_TRUE(m_container->watchdogService().isRunning());
    EXPECT_TRUE(m_container->sidexisInboxService().isRunning());
    // The updater gets its two calls as in an undisturbed start, so the failed API does not cut
    // the rest short.
    EXPECT_EQ(m_updater.calls.size(), 2);
}

TEST_F(ServiceStartupTest, RestartMovesTheApiToTheNewPortAndClearsTheStartError)
{
    // Still holds the old port during the restart, so the restart can only succeed by reading the
    // new setting.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    setApiPort(holder.serverPort());
    startUp();
    ASSERT_TRUE(m_shell->apiStartError().has_value());

    // Find a free port, then let the restart take it.
    quint16 freePort = 0;
    {
        // Closes at the end of this block, which gives the port back so that the API can bind to
        // it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
        freePort = probe.serverPort();
    }
    setApiPort(freePort);
    // Goes through the shell and not straight to ServiceStartup, since it is the shell's stored
    // error that has to be cleared.
    const Result<void> restarted = runTask(m_shell->restartServices());
    ASSERT_TRUE(restarted.isOk()) << restarted.error().toString().toStdString();
    EXPECT_EQ(m_container->apiServer().port(), freePort);
    EXPECT_TRUE(m_container->apiServer().isListening());
    EXPECT_FALSE(m_shell->apiStartError().has_value());
    EXPECT_TRUE(m_container->processingService().isRunning());
    EXPECT_TRUE(m_container->watchdogService().isRunning());
    EXPECT_TRUE(m_container->sidexisInboxService().isRunning());
    EXPECT_GE(lineOf(QStringLiteral("Services neu gestartet")), 0);
}

TEST_F(ServiceStartupTest, ARestartWhoseApiFailsKeepsTheServicesRunningAndShowsTheReason)
{
    setApiPort(0);
    startUp();
    // Taken after the start, so the API is already listening on another port when the setting
    // changes to this one.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    setApiPort(holder.serverPort());

    const Result<void> restarted = runTask(m_shell->restartServices());
    // The call reports the API's failure although the other services have been started again; an
    // error here does not mean that nothing runs.
    ASSERT_TRUE(restarted.isErr());
    EXPECT_TRUE(restarted.error().message().startsWith(QStringLiteral("Exception: REST-API konnte nicht auf Port")));
    EXPECT_TRUE(m_container->processingService().isRunning());
    EXPECT_TRUE(m_container->watchdogService().isRunning());
    EXPECT_TRUE(m_container->sidexisInboxService().isRunning());
    // The API has left its earlier port as well: a failed restart does not fall back to it.
    EXPECT_FALSE(m_container->apiServer().isListening());
    EXPECT_EQ(m_shell->apiStartError(), restarted.error().message());
    EXPECT_GE(lineOf(QStringLiteral("Services neu gestartet")), 0);
    EXPECT_GE(lineOf(QStringLiteral("ApiServer: ") + restarted.error().message()), 0);
}

TEST_F(ServiceStartupTest, AnApiPortHeldByTheVelmoraOfAnotherSessionIsNamedAsSuch)
{
    // Another Windows user's Velmora at the same workstation: a data directory of its own and
    // the API on the port this one is configured for.
    QTemporaryDir otherHome;
    ASSERT_TRUE(otherHome.isValid());
    const DataLayout otherLayout(otherHome.path() + QStringLiteral("/Velmora"));
    // Only the API of this second container is started. A plain listener on the port, as in the
    // tests above, leads to the general message; a Velmora answering there leads to the text about
    // another session.
    ServiceContainer other(otherLayout, otherLayout.root() + QStringLiteral("/vdds_mmi.ini"));
    // Stored by hand because setApiPort() writes to the fixture's container, not to this one.
    PartialSetting anyPort;
    anyPort.apiPort = 0;
    runTask(other.settingsService().save(anyPort));
    ASSERT_TRUE(runTask(other.apiServer().start([] { return true; }, [] { return true; })).isOk());
    ASSERT_TRUE(other.apiServer().isListening());
    // Read after the start, since the stored setting is 0 and the real number exists only now.
    const quint16 port = other.apiServer().port();
    setApiPort(port);

    startUp();

    const QString expected = QStringLiteral("Die REST-API läuft bereits in einer anderen Velmora-Sitzung auf diesem "
                                            "Rechner (Port %1). Aufträge der Praxissoftware gehen dorthin.")
                                 .arg(port);
    EXPECT_EQ(ServiceStartup::otherSessionText(port), expected);
    EXPECT_EQ(m_shell->apiStartError(), expected);
    EXPECT_FALSE(m_container->apiServer().isListening());
    EXPECT_TRUE(m_container->processingService().isRunning());
    // The log keeps the technical reason beside it.
    EXPECT_GE(lineOf(QStringLiteral("ApiServer: Exception: REST-API konnte nicht auf Port %1").arg(port)), 0);

    // A restart from the settings page says the same.
    const Result<void> restarted = runTask(m_shell->restartServices());
    // The restart returns the readable text, and the shell shows the same one; the technical
    // reason stays in the log.
    ASSERT_TRUE(restarted.isErr());
    EXPECT_EQ(restarted.error().message(), expected);
    EXPECT_EQ(m_shell->apiStartError(), expected);

    // Once the other one has given the port up, this one takes it.
    runTask(other.apiServer().stop());
    EXPECT_TRUE(runTask(m_shell->restartServices()).isOk());
    EXPECT_EQ(m_container->apiServer().port(), port);
    EXPECT_FALSE(m_shell->apiStartError().has_value());
}

TEST_F(ServiceStartupTest, ServiceEventsFeedTheBannerWhileTheShellExists)
{
    setApiPort(0);
    startUp();

    const QString stored = QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1");
    // The signal is emitted by hand and the banner is read at once, so it has to be set within the
    // emission. The error carries no order key, hence the empty fourth field of the expected
    // banner; the stored text is its last field.
    Q_EMIT m_container->processingService().errorOccurred(
        ProcessingError{.patientName = QStringLiteral("Anna Muster"), .message = stored});
    // Staff read the sentence; the stored text goes under it.
    EXPECT_EQ(m_shell->banner(),
              (Banner{QStringLiteral("Anna Muster: Das Röntgenprogramm hat nicht geantwortet."), BannerSeverity::error,
                      BannerSource::processing, QString(), stored}));

    // Takes the processing error away before the watchdog's warning. The inbox warning further
    // down comes without such a step and replaces the watchdog's banner directly.
    m_shell->clearBanner();
    Q_EMIT m_container->watchdogService().warnings(QStringLiteral("Hintergrundservice wurde automatisch neu gestartet."));
    EXPECT_EQ(m_shell->banner(), (Banner{QStringLiteral("Hintergrundservice wurde automatisch neu gestartet."),
                                         BannerSeverity::warning, BannerSource::watchdog}));

    Q_EMIT m_container->sidexisInboxService().warnings(QStringLiteral("SIDEXIS-Pfad nicht erreichbar"));
    EXPECT_EQ(m_shell->banner(), (Banner{QStringLiteral("SIDEXIS-Pfad nicht erreichbar"), BannerSeverity::warning,
                                         BannerSource::sidexisInbox}));

    // A restart does not subscribe again: one event, one change.
    ASSERT_TRUE(runTask(m_shell->restartServices()).isOk());
    int changes = 0;
    // Connected after the restart, so changes made by the restart itself are not counted.
    QObject::connect(m_shell.get(), &ShellState::changed, [&changes] { ++changes; });
    Q_EMIT m_container->watchdogService().warnings(QStringLiteral("noch einmal"));
    EXPECT_EQ(changes, 1);

    // Once the shell is gone, events reach nobody.
    m_shell.reset();
    Q_EMIT m_container->watchdogService().warnings(QStringLiteral("niemand hört zu"));
    Q_EMIT m_container->processingService().errorOccurred(ProcessingError{});
}

TEST_F(ServiceStartupTest, ABannerGoesWhenItsSourceReportsTheConditionOver)
{
    setApiPort(0);
    startUp();
    NewPatient order;
    order.bvs = QStringLiteral("GONE");
    order.patid = QStringLiteral("4711");
    order.lastname = QStringLiteral("Muster");
    order.firstname = QStringLiteral("Anna");
    PartialSystem system;
    system.pkUuid = QStringLiteral("sys-gone");
    system.bvs = QStringLiteral("GONE");
    system.name = QStringLiteral("Gone");
    // Stored before the order, which names this system by its bvs, GONE.
    runTask(m_container->systemRepository().upsert(system));
    const QString key = runTask(m_container->patientRepository().create(order));
    runTask(m_container->patientRepository().setError(key, QStringLiteral("Exception: kaputt")));
    // Carries the order's key, unlike the error in the test before. The key ties the banner to one
    // order, so that this order's end can take it down.
    const auto processingError = [&key](QString message) {
        return ProcessingError{QStringLiteral("Anna Muster"), std::move(message), key};
    };

    // One way for a banner to appear and the event that must remove it again.
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        std::function<void()> end;
    };
    // The cases run in this order on the same shell and the same order, so each begins with what
    // the previous one left in the store.
    const std::vector<Case> cases = {
        {"the order's error is cleared",
         [&] { Q_EMIT m_container->processingService().errorOccurred(processingError(QStringLiteral("kaputt"))); },
         [&] { runTask(m_container->patientRepository().setError(key, std::nullopt)); }},
        {"the order moves on",
         [&] {
             // The first case cleared the stored error, so it is set again before the order moves
             // on.
             runTask(m_container->patientRepository().setError(key, QStringLiteral("Exception: wieder")));
             Q_EMIT m_container->processingService().errorOccurred(processingError(QStringLiteral("wieder")));
         },
         [&] { runTask(m_container->patientRepository().updateState(key, PatientState::mmoinfexport)); }},
        {"the watchdog finds everything running",
         [&] { Q_EMIT m_container->watchdogService().warnings(QStringLiteral("neu gestartet")); },
         [&] { Q_EMIT m_container->watchdogService().passSucceeded(); }},
        {"the Sidexis inbox passes",
         [&] { Q_EMIT m_container->sidexisInboxService().warnings(QStringLiteral("Postfach fehlt")); },
         [&] { Q_EMIT m_container->sidexisInboxService().passSucceeded(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.raise();
        // Without this check a banner that never appeared would pass, as the wait below would
        // succeed at once.
        ASSERT_TRUE(m_shell->banner().has_value());
        c.end();
        // The repository's changes may reach the shell only through the event loop, so the end is
        // waited for and not read directly.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_shell->banner().has_value(); }, 5000));
    }

    // Another order's end leaves a processing banner alone, and so does another source's pass.
    runTask(m_container->patientRepository().setError(key, QStringLiteral("Exception: noch")));
    Q_EMIT m_container->processingService().errorOccurred(processingError(QStringLiteral("noch")));
    Q_EMIT m_container->watchdogService().passSucceeded();
    // Ends a failure under a different key, so the banner of the order above has to stay.
    Q_EMIT m_container->processingFailures().failureEnded(QStringLiteral("another-order"));
    EXPECT_EQ(m_shell->banner()->orderKey, key);
}

// The port is not set here, because setApiPort() would open the store before the start-up does.
// The folder has to be in place before the first statement.
TEST_F(ServiceStartupTest, AStoreThatCannotBeOpenedEndsTheStartUpAndSaysWhy)
{
    // A folder where the database file belongs cannot be opened as a database.
    ASSERT_TRUE(QDir().mkpath(m_layout.databaseFile()));
    m_shell = std::make_unique<ShellState>(StartupSteps{
        .initializeLog = noLogStep,
        .startServices = [this](ShellState *shell) { return m_startup.run(shell); },
    });
    // startUp() cannot be used, as it waits for a ready shell, which does not come here; the log
    // line marks the end instead.
    ASSERT_TRUE(QTest::qWaitFor([this] { return lineOf(QStringLiteral("Service start-up failed")) >= 0; }, 20000));
    EXPECT_FALSE(m_shell->isReady());
    EXPECT_EQ(lineOf(QStringLiteral("Velmora startup complete")), -1);
    // A store that does not open ends the whole start-up, unlike a taken port: no service is
    // started and the updater is not called.
    EXPECT_EQ(lineOf(QStringLiteral("ProcessingService started")), -1);
    EXPECT_FALSE(m_container->apiServer().isListening());
    EXPECT_TRUE(m_updater.calls.isEmpty());
}

TEST_F(ServiceStartupTest, AStoreLockedByAnotherProgramEndsTheStartUpAndARetryAfterItIsFreedStartsEverything)
{
    // A store from an earlier run, the API on a port of the system's choice.
    ASSERT_TRUE(QDir().mkpath(m_layout.root()));
    {
        // A separate connection writes the setting, so the container has not yet opened the store
        // when the start-up begins. It is closed again because SQLite can leave write-ahead mode
        // only while no other connection has the file open.
        AppDatabase earlier([path = m_layout.databaseFile()] { return path; });
        PartialSetting setting;
        setting.apiPort = 0;
        runTask(earlier.settingsDao().save(setting));
        earlier.close();
    }
    // Another program holds it locked; in the rollback journal's mode not even reading is let through.
    auto holder = std::make_unique<database_testing::RawConnection>(m_layout.databaseFile());
    // The order of the two statements matters: in write-ahead mode readers would still get through
    // beside an exclusive transaction, and the start-up might not fail.
    ASSERT_EQ(holder->exec("PRAGMA journal_mode = DELETE"), SQLITE_OK);
    ASSERT_EQ(holder->exec("BEGIN EXCLUSIVE"), SQLITE_OK);

    m_shell = std::make_unique<ShellState>(StartupSteps{
        .initializeLog = noLogStep,
        .startServices = [this](ShellState *shell) { return m_startup.run(shell); },
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_shell->startupFailure().has_value(); }, 20000));
    EXPECT_TRUE(m_shell->startupFailure()->contains(QStringLiteral("database is locked")))
        << m_shell->startupFailure()->toStdString();
    EXPECT_FALSE(m_shell->isReady());
    EXPECT_FALSE(m_container->apiServer().isListening());
    // Counts the lines holding the text, where lineOf() gives only the first; a message logged
    // twice shows up here.
    const auto countOf = [this](const QString &text) {
        return std::count_if(m_lines.cbegin(), m_lines.cend(), [&text](const QString &line) { return line.contains(text); });
    };
    // Logged once, by the start-up, at error level with the failure's text.
    EXPECT_EQ(countOf(QStringLiteral("⛔ Service start-up failed")), 1);
    EXPECT_EQ(countOf(QStringLiteral("database is locked")), 1);

    // Ends the transaction and with it the lock; the reset then closes the connection.
    holder->exec("ROLLBACK");
    holder.reset();
    m_shell->retryStartup();
    // Stops on either result, so a second failure ends the wait at once and its text is printed by
    // the next check. This needs retryStartup() to drop the old failure before it returns, since a
    // remaining one would end the wait immediately.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_shell->isReady() || m_shell->startupFailure(); }, 20000));
    ASSERT_TRUE(m_shell->isReady()) << m_shell->startupFailure().value_or(QString()).toStdString();
    EXPECT_TRUE(m_container->apiServer().isListening());
    EXPECT_FALSE(m_shell->apiStartError().has_value());
    EXPECT_TRUE(m_container->processingService().isRunning());
    EXPECT_TRUE(m_container->watchdogService().isRunning());
    EXPECT_TRUE(m_container->sidexisInboxService().isRunning());
    // Still the one failure from the first attempt. The two counts after it are 1 because the
    // first attempt stopped before reaching those lines.
    EXPECT_EQ(countOf(QStringLiteral("Service start-up failed")), 1);
    EXPECT_EQ(countOf(QStringLiteral("Velmora startup complete")), 1);
    EXPECT_EQ(countOf(QStringLiteral("ProcessingService started")), 1);
    EXPECT_EQ(m_updater.calls.size(), 2);

    // Events reach the banner once each: the retry subscribed only once.
    QSignalSpy changed(m_shell.get(), &ShellState::changed);
    Q_EMIT m_container->watchdogService().warnings(QStringLiteral("Watchdog: neu gestartet"));
    EXPECT_EQ(changed.size(), 1);
}
