// The stop of the running services: what a request and an exchange in progress are left with.
#include "ui/app/orderly_stop.h"

#include "ui/app/service_container.h"
#include "workflow/settings_service.h"
#include "store/database/app_database.h"
#include "workflow/temp_service.h"
#include "api/api_server.h"
#include "api/http_test_client.h"
#include "peers/vdds/vdds_service.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using api_testing::HttpAnswer;
using api_testing::HttpTestClient;
using testing_support::runTask;

namespace {

/// The services of a data directory with the API on a free port and one VDDS system whose
/// patient-data program is the stand-in, run as the scenario says.
class OrderlyStopTest : public ::testing::Test
{
protected:
    // The order matters: the temp directory is set up before the container, and the port and the
    // system are stored before the API starts, so that the server finds them when it begins to
    // listen.
    void SetUp() override
    {
        TempService::resetForTesting();
        ASSERT_TRUE(runTask(TempService::initialize(m_dataDir.path())).isOk());
        m_container = std::make_unique<ServiceContainer>(DataLayout(m_dataDir.path()),
                                                         m_dataDir.filePath(QStringLiteral("vdds_mmi.ini")));
        PartialSetting setting;
        // With port 0 the operating system picks a free one; the tests read the real number back
        // from port().
        setting.apiPort = 0;
        runTask(m_container->settingsService().save(setting));
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-vd");
        system.bvs = QStringLiteral("VD");
        system.name = QStringLiteral("Vdds System");
        system.patdatimport = QStringLiteral(FAKE_BVS_PATH);
        runTask(m_container->systemRepository().upsert(system));
        ASSERT_TRUE(runTask(m_container->apiServer().start([] { return true; }, [] { return true; })).isOk());
    }

    void TearDown() override
    {
        // The services go while the static temp state they were set up with still stands.
        m_container.reset();
        TempService::resetForTesting();
    }

    // Sets how long the program runs, in milliseconds. The tests call it before they post the
    // order, since the order is what starts the program. A failing ASSERT in this helper leaves
    // the helper alone; the test itself goes on.
    void writeScenario(int runMs)
    {
        QFile file(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("runMs"), runMs}}).toJson());
    }

    /// Posts an order that runs its exchange inside the request, and waits until the
    /// stand-in has read the exchange file and closed it again (it copies what it read): on
    /// Windows a file another program holds open cannot be deleted.
    void submitAndWaitForTheProgram(HttpTestClient &client)
    {
        // Only sends. The answer stays outstanding until the test calls receive(), which lets the
        // stop begin while the request is still open.
        client.send("POST", "/api/v1/orders", {},
                    R"({"bvs":"VD","patid":"4711","lastname":"Hofmann","firstname":"Elias","makemmos":1})");
        const QString read = QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs-received-1.ini"));
        // The size of a missing file is 0, so this covers both "not there yet" and "created but
        // still empty". A new QFileInfo is made on each poll because an existing one may keep its
        // cached size.
        ASSERT_TRUE(QTest::qWaitFor([&read] { return QFileInfo(read).size() > 0; }, 60000));
    }

    // Builds a stop over the container's own services. The tests differ in the grace time alone;
    // the two other durations are fixed at 30 s and 10 ms.
    std::unique_ptr<OrderlyStop> orderlyStop(std::chrono::milliseconds grace)
    {
        return std::make_unique<OrderlyStop>(m_container->apiServer(), m_container->processingService(),
                                             m_container->watchdogService(), m_container->vddsService(),
                                             m_container->patientRepository(), grace, std::chrono::seconds(30),
                                             std::chrono::milliseconds(10));
    }

    // The orders still standing in the exchange's state: empty once the exchange has ended well,
    // one order when it was cut off.
    QList<Patient> ordersInPatdatimport()
    {
        return runTask(m_container->patientRepository().getByState(PatientState::patdatimport));
    }

    QStringList exchangeFiles() const
    {
        return QDir(TempService::tempDir()).entryList({QStringLiteral("PATIENT*.INI")}, QDir::Files);
    }

    // Declared before the container and so destroyed after it: the directory is removed once
    // nothing in it is in use.
    QTemporaryDir m_dataDir;
    std::unique_ptr<ServiceContainer> m_container;
};

TEST_F(OrderlyStopTest, AnExchangeEndingWithinTheGraceTimeStillAnswersItsRequest)
{
    // The program runs 300 ms against a grace time of two minutes, so drain() sees the exchange
    // end by itself.
    writeScenario(300);
    HttpTestClient client(m_container->apiServer().port());
    submitAndWaitForTheProgram(client);

    const std::unique_ptr<OrderlyStop> stop = orderlyStop(std::chrono::minutes(2));
    runTask(stop->drain());

    // The port no longer takes connections, yet the connection accepted before still carries its
    // answer.
    EXPECT_FALSE(m_container->apiServer().isListening());
    const std::optional<HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 201) << answer->body.toStdString();
    EXPECT_TRUE(m_container->vddsService().exchangesInProgress().isEmpty());
    EXPECT_TRUE(ordersInPatdatimport().isEmpty());
}

TEST_F(OrderlyStopTest, AnExchangeOutlastingTheGraceTimeIsRecordedOnItsOrderAndItsRequestAnswered503)
{
    // The program would run 60 s, the grace time is 200 ms: the grace time runs out with the
    // exchange still going.
    writeScenario(60000);
    HttpTestClient client(m_container->apiServer().port());
    submitAndWaitForTheProgram(client);
    // Shows that there is a file to delete; without this the check for none at the end would prove
    // nothing.
    ASSERT_EQ(exchangeFiles().size(), 1);

    const std::unique_ptr<OrderlyStop> stop = orderlyStop(std::chrono::milliseconds(200));
    runTask(stop->drain());

    const std::optional<HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 503);
    // The order keeps its state and gains the error text, so the interruption can be read from the
    // order itself.
    const QList<Patient> waiting = ordersInPatdatimport();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().errortext,
              QStringLiteral("PATDATIMPORT interrupted: Velmora stopped during the exchange"));
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

TEST_F(OrderlyStopTest, AStopThatCannotWaitRecordsTheInterruptedExchangeBeforeTheStoreCloses)
{
    writeScenario(60000);
    HttpTestClient client(m_container->apiServer().port());
    submitAndWaitForTheProgram(client);

    // A plain call, not a task to wait for: the order's record must be written by the time it
    // returns, since the next statement closes the store. The stop object is gone at the end of
    // this line too.
    orderlyStop(OrderlyStop::DefaultGrace)->finishNow();
    // As at the end of a session: the store closes before anything else runs.
    m_container->database().close();
    EXPECT_TRUE(exchangeFiles().isEmpty());
    const std::optional<HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 503);

    {
        // A second container on the same directory reads the order from disk, so the text found
        // here was stored before the close.
        ServiceContainer reopened(DataLayout(m_dataDir.path()), m_dataDir.filePath(QStringLiteral("vdds_mmi.ini")));
        const QList<Patient> waiting =
            runTask(reopened.patientRepository().getByState(PatientState::patdatimport));
        ASSERT_EQ(waiting.size(), 1);
        EXPECT_EQ(waiting.first().errortext,
                  QStringLiteral("PATDATIMPORT interrupted: Velmora stopped during the exchange"));
    }
    // The exchange left waiting ends, so that nothing of it outlives the test.
    m_container->vddsService().interruptAll();
    // The wait runs the event loop, which the interrupted exchange needs to come to its end.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_container->vddsService().exchangesInProgress().isEmpty(); }, 5000));
}

} // namespace
