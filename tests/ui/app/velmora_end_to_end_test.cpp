// Walks orders through the real executable as the practice-management system and the
// imaging systems would, with the program's own timings.
#include "ui/app/service_container.h"
#include "ui/app/velmora_process.h"
#include "workflow/settings_service.h"
#include "api/http_test_client.h"
#include "domain/repositories/i_system_repository.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using api_testing::HttpAnswer;
using app_testing::readText;
using app_testing::VelmoraProcess;
using testing_support::runTask;

namespace {

// Prepares a data directory in SetUp and leaves the start of the executable to the test, which may
// first want to add files or restart it. Tests then talk to the program over HTTP through call(),
// and the helpers poll until the background services have done their part. Two imaging systems are
// available: FAKE, whose exchange programs are called directly, and SIDEXIS, which exchanges
// mailbox files.
class VelmoraEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(m_xdgDataHome.isValid());
        const DataLayout layout(m_velmora.dataDirectory());
        // QFile does not create parent folders, so the data directory has to exist before files
        // are opened in it.
        QDir().mkpath(layout.root());
        // The registry file lists one imaging system whose exchange programs are the stand-in.
        QFile registry(m_velmora.registryFile());
#ifdef Q_OS_WIN
        // On Windows the registry file is the machine's own, so missing rights are a property of
        // the machine and skip the test; elsewhere the same failure is an error.
        if (!registry.open(QIODevice::WriteOnly))
            GTEST_SKIP() << "needs write access to " << registry.fileName().toStdString()
                         << " (an administrator, or a Wine prefix)";
#else
        ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
#endif
        // One program serves all three exchange steps. FAKE_BVS_PATH is a string literal which the
        // compiler joins with the text around it.
        registry.write("[BVS]\r\nNAME1=FAKE\r\n[FAKE]\r\nNAME=Fake Imaging\r\nPATDATIMPORT=" FAKE_BVS_PATH
                       "\r\nMMOINFEXPORT=" FAKE_BVS_PATH "\r\nMMOEXPORT=" FAKE_BVS_PATH "\r\n");
        // Closing flushes the text to disk before the container below, and later the executable,
        // can read it.
        registry.close();

        // The API listens on any free port (read back from the log); a Sidexis system is set up.
        ServiceContainer container(layout, m_velmora.registryFile());
        // SetUp runs after construction, so this virtual call reaches a derived fixture's
        // override; from the constructor it would not.
        PartialSetting setting = settings();
        // Set after settings() has been called, so a derived fixture cannot bring in a fixed port
        // that might be taken.
        setting.apiPort = 0;
        runTask(container.settingsService().save(setting));
        // The container is local to SetUp and gone before a test starts the executable on the same
        // data directory. The two paths below are the mailboxes: patients go out through the inbox
        // file and image reports come back through the outbox file.
        PartialSystem sidexis;
        sidexis.pkUuid = QStringLiteral("sys-sidexis");
        sidexis.bvs = QStringLiteral("SIDEXIS");
        sidexis.name = QStringLiteral("Sidexis");
        sidexis.bvsInterface = QStringLiteral("SLIDA");
        sidexis.patdatimport = inbox();
        sidexis.mmoexport = outbox();
        runTask(container.systemRepository().upsert(sidexis));
        QDir().mkpath(sidexisDirectory());
    }

    /// The settings row the store starts with (the port is always 0).
    virtual PartialSetting settings() const { return {}; }

    QString sidexisDirectory() const { return m_velmora.dataDirectory() + QStringLiteral("/sidexis"); }
    QString inbox() const { return sidexisDirectory() + QStringLiteral("/inbox.dat"); }
    QString outbox() const { return sidexisDirectory() + QStringLiteral("/outbox.dat"); }

    // Sends a request with the fixture's current headers. The port is read from the log on each
    // call, so the helper still reaches the program after a restart on another port.
    std::optional<HttpAnswer> call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return api_testing::fetch(m_velmora.apiPort(), method, path, m_headers, body);
    }

    // A body that is not a JSON object gives an empty object, so a wrong answer shows up as a
    // missing value in the caller's check.
    static QJsonObject json(const HttpAnswer &answer) { return QJsonDocument::fromJson(answer.body).object(); }

    /// Waits until the order is listed as ready (the background services run every 5 s).
    bool becomesReady(const QString &uuid)
    {
        // The limit of 30 s leaves room for about six rounds of the services. A request without an
        // answer, or a body without the list, counts as not ready yet and is tried again.
        return QTest::qWaitFor(
            [&] {
                const std::optional<HttpAnswer> ready = call("GET", "/api/v1/orders/ready");
                return ready && json(*ready).value(QStringLiteral("uuids")).toArray().contains(uuid);
            },
            30000);
    }

    /// Waits until the order offers `count` images for download. An order is ready with its
    /// first image stored, and `/mmos` lists an image before its file is copied.
    bool offersImages(const QString &uuid, int count)
    {
        // Uses real downloads as the test of completeness. A refused download gives an empty list,
        // hence a size of 0, and polling goes on until the time is up.
        return QTest::qWaitFor([&] { return downloadImages(uuid).size() >= count; }, 30000);
    }

    /// The order's images as downloaded, by file name extension-less key order.
    QList<QByteArray> downloadImages(const QString &uuid)
    {
        const std::optional<HttpAnswer> answer = call("GET", "/api/v1/orders/" + uuid.toUtf8() + "/images");
        if (!answer || answer->status != 200)
            return {};
        QList<QByteArray> images;
        const QJsonArray list = json(*answer).value(QStringLiteral("images")).toArray();
        for (const QJsonValue &image : list)
            images.append(QByteArray::fromBase64(image.toObject().value(QStringLiteral("data")).toString().toLatin1()));
        return images;
    }

    // Empty unless a test fills it; call() sends whatever is set at that moment.
    QList<QPair<QByteArray, QByteArray>> m_headers;
    // Must stay declared before the process: m_velmora is built from its path, and members are
    // destroyed in reverse order, so the program is stopped before its folder is removed.
    QTemporaryDir m_xdgDataHome;
    // Below a user folder whose name has umlauts and a space, as on a practice's workstation.
    VelmoraProcess m_velmora{m_xdgDataHome.path() + QStringLiteral("/Jürgen Groß")};
};

} // namespace

// Follows one order through its whole life: submitted, ready, downloaded, acknowledged, and
// removed at the next start.
TEST_F(VelmoraEndToEndTest, VddsOrderWithImmediateImageListIsExportedDownloadedAcknowledgedAndCleanedUp)
{
    ASSERT_TRUE(m_velmora.start()) << m_velmora.log().toStdString();
    // Port 0 means that the log has no "listening" line.
    ASSERT_NE(m_velmora.apiPort(), 0);

    const std::optional<HttpAnswer> submitted =
        call("POST", "/api/v1/orders",
             R"({"bvs":"FAKE","patid":"4711","lastname":"Müller","firstname":"Jürgen","makemmos":1})");
    ASSERT_TRUE(submitted.has_value());
    ASSERT_EQ(submitted->status, 201) << submitted->body.toStdString();
    const QString uuid = json(*submitted).value(QStringLiteral("uuid")).toString();
    EXPECT_EQ(json(*submitted).value(QStringLiteral("state")).toString(), QStringLiteral("mmoinfexportReady"));
    EXPECT_EQ(json(*submitted).value(QStringLiteral("mmoCount")).toInt(), 1);

    ASSERT_TRUE(becomesReady(uuid)) << m_velmora.log().toStdString();
    // No offersImages() is needed here: the order has a single image, and being ready means that
    // the first one is stored.
    const QList<QByteArray> images = downloadImages(uuid);
    ASSERT_EQ(images.size(), 1);
    const QString sent = m_velmora.dataDirectory() + QStringLiteral("/temp/fake-bvs-sent/IMG1.png");
    QFile exported(sent);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // Comparing with the file the imaging program handed over proves that the bytes survived both
    // the import and the Base64 transfer.
    EXPECT_EQ(images.first(), exported.readAll());
    EXPECT_TRUE(images.first().startsWith("\x89PNG"));

    const std::optional<HttpAnswer> acknowledged = call("POST", "/api/v1/orders/" + uuid.toUtf8() + "/ack");
    ASSERT_TRUE(acknowledged.has_value());
    EXPECT_EQ(acknowledged->status, 200);
    // Acknowledging deletes the image files but not the order, which can still be queried with its
    // new state until the next start.
    const std::optional<HttpAnswer> info = call("GET", "/api/v1/orders/" + uuid.toUtf8() + "/info");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(json(*info).value(QStringLiteral("state")).toString(), QStringLiteral("MMOEXPORT_DELETE"));
    EXPECT_TRUE(QDir(m_velmora.dataDirectory() + QStringLiteral("/images")).entryList(QDir::Files).isEmpty());

    // The next start's cleanup removes the acknowledged order.
    ASSERT_TRUE(m_velmora.stop()) << m_velmora.log().toStdString();
    // The log is kept across runs and already holds one completion line. Waiting for the first
    // would succeed at once, before the second run is up.
    ASSERT_TRUE(m_velmora.start(2)) << m_velmora.log().toStdString();
    EXPECT_TRUE(m_velmora.log().contains(QStringLiteral("CleanupService: deleted 1 acked patient record(s)")));
    const std::optional<HttpAnswer> gone = call("GET", "/api/v1/orders/" + uuid.toUtf8() + "/info");
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->status, 404);
    EXPECT_TRUE(m_velmora.stop()) << m_velmora.log().toStdString();
}

TEST_F(VelmoraEndToEndTest, AStopDuringASubmissionsExchangeLetsItFinishAndAnswer)
{
    ASSERT_TRUE(m_velmora.start()) << m_velmora.log().toStdString();
    // The temp folder is there only because the program has started; the scenario file has to be
    // written after that and before the order is sent.
    const QDir temp(m_velmora.dataDirectory() + QStringLiteral("/temp"));
    // The imaging program takes a moment, as a real one does.
    QFile scenario(temp.filePath(QStringLiteral("fake-bvs.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"runMs": 1500})");
    scenario.close();

    // Sending and receiving are separate steps here, since call() would block until the answer and
    // leave no moment to request the stop.
    api_testing::HttpTestClient client(m_velmora.apiPort());
    client.send("POST", "/api/v1/orders", m_headers,
                R"({"bvs":"FAKE","patid":"4711","lastname":"Hofmann","firstname":"Elias","makemmos":1})");
    // The run log shows that the submission has reached the imaging program. A stop before that
    // would test an idle program.
    ASSERT_TRUE(QTest::qWaitFor([&temp] { return temp.exists(QStringLiteral("fake-bvs-runs.log")); }, 60000));
    // Does not wait, unlike stop(), so the answer can be collected while the program is shutting
    // down.
    m_velmora.requestStop();

    const std::optional<HttpAnswer> answer = client.receive(60000);
    ASSERT_TRUE(answer.has_value()) << m_velmora.log().toStdString();
    EXPECT_EQ(answer->status, 201) << answer->body.toStdString();
    // True only for a normal end with exit code 0, so a crash after the answer would still be
    // noticed.
    EXPECT_TRUE(m_velmora.waitForEnd(60000));
    EXPECT_TRUE(m_velmora.log().contains(QStringLiteral("Velmora stopping (termination requested)")));
    // The finished exchange must leave no patient files in the temp folder.
    EXPECT_TRUE(temp.entryList({QStringLiteral("PATIENT*.INI")}, QDir::Files).isEmpty());
}

TEST_F(VelmoraEndToEndTest, SidexisOrderGoesThroughTheMailboxesAndBack)
{
    ASSERT_TRUE(m_velmora.start()) << m_velmora.log().toStdString();

    const std::optional<HttpAnswer> submitted = call(
        "POST", "/api/v1/orders",
        R"({"bvs":"SIDEXIS","patid":"0815","lastname":"Schäfer","firstname":"Anna","birthday":"19800704"})");
    ASSERT_TRUE(submitted.has_value());
    ASSERT_EQ(submitted->status, 201) << submitted->body.toStdString();
    const QString uuid = json(*submitted).value(QStringLiteral("uuid")).toString();
    // Unlike the order with an immediate image list, this one is still waiting for the imaging
    // system to report.
    EXPECT_EQ(json(*submitted).value(QStringLiteral("state")).toString(), QStringLiteral("mmoinfexport"));

    // The imaging system reads the patient from its inbox and reports two images.
    QProcess sidexis;
    // With --once the simulator ends by itself, so its exit code and its complete output can be
    // checked before the images are awaited.
    sidexis.start(QStringLiteral(SIDEXIS_SIM_PATH), {QStringLiteral("watch"), QStringLiteral("--inbox"), inbox(),
                                                     QStringLiteral("--outbox"), outbox(), QStringLiteral("--images"),
                                                     QStringLiteral("2"), QStringLiteral("--once")});
    ASSERT_TRUE(sidexis.waitForFinished(20000));
    const QString report = QString::fromUtf8(sidexis.readAllStandardOutput());
    ASSERT_EQ(sidexis.exitCode(), 0) << report.toStdString();
    // The umlaut checks the encoding too: the name went from JSON through the inbox file to the
    // simulator's output.
    EXPECT_TRUE(report.contains(QStringLiteral("N 0815 Schäfer, Anna"))) << report.toStdString();

    ASSERT_TRUE(becomesReady(uuid)) << m_velmora.log().toStdString();
    // Being ready promises only the first image, so the second has to be awaited separately.
    ASSERT_TRUE(offersImages(uuid, 2)) << m_velmora.log().toStdString();
    const QList<QByteArray> images = downloadImages(uuid);
    ASSERT_EQ(images.size(), 2);
    QList<QByteArray> taken;
    const QStringList files =
        QDir(sidexisDirectory()).entryList({QStringLiteral("sim-0815-*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(QDir(sidexisDirectory()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        taken.append(file.readAll());
    }
    ASSERT_EQ(taken.size(), 2);
    // The order of the downloads is left open. Each must equal one of the two files, and as they
    // differ from each other, both files have arrived.
    for (const QByteArray &image : images)
        EXPECT_TRUE(taken.contains(image));
    EXPECT_NE(images[0], images[1]);

    const std::optional<HttpAnswer> acknowledged = call("POST", "/api/v1/orders/" + uuid.toUtf8() + "/ack");
    ASSERT_TRUE(acknowledged.has_value());
    EXPECT_EQ(acknowledged->status, 200);
    EXPECT_TRUE(m_velmora.stop()) << m_velmora.log().toStdString();
}

namespace {

/// A practice that has set an API key and a station name.
class VelmoraWithKeyTest : public VelmoraEndToEndTest
{
protected:
    // Leaves the port unset, as SetUp overwrites it anyway.
    PartialSetting settings() const override
    {
        PartialSetting setting;
        setting.apiKey = QStringLiteral("Sekret-1");
        setting.stationName = QStringLiteral("STATION1");
        return setting;
    }
};

} // namespace

TEST_F(VelmoraWithKeyTest, KeyAndStationNameHoldForEveryRequest)
{
    ASSERT_TRUE(m_velmora.start()) << m_velmora.log().toStdString();
    const quint16 port = m_velmora.apiPort();
    ASSERT_NE(port, 0);

    // The Host header names a foreign host, as a client on another machine would send it.
    const QList<QPair<QByteArray, QByteArray>> withKey{{"Host", "pvs.praxis.example"}, {"x-api-key", "Sekret-1"}};
    // Alternating the requests shows that an accepted key does not open the API for the next
    // request without one.
    for (int round = 1; round <= 3; ++round) {
        const std::optional<HttpAnswer> anonymous = api_testing::fetch(port, "GET", "/api/v1/systems");
        ASSERT_TRUE(anonymous.has_value());
        EXPECT_EQ(anonymous->status, 401) << "round " << round;
        const std::optional<HttpAnswer> keyed = api_testing::fetch(port, "GET", "/api/v1/systems", withKey);
        ASSERT_TRUE(keyed.has_value());
        EXPECT_EQ(keyed->status, 200) << "round " << round << ": " << keyed->body.toStdString();
    }

    // From here on call() sends the key as well; without it the submissions below would be
    // refused.
    m_headers = withKey;
    for (const QByteArray &patid : {QByteArray("1001"), QByteArray("1002")}) {
        // The raw strings close around the number, so 1001 gives "patid":"1001" in the body.
        const std::optional<HttpAnswer> submitted =
            call("POST", "/api/v1/orders", R"({"bvs":"SIDEXIS","patid":")" + patid + R"(","lastname":"A","firstname":"B"})");
        ASSERT_TRUE(submitted.has_value());
        EXPECT_EQ(submitted->status, 201) << submitted->body.toStdString();
    }
    QFile inboxFile(inbox());
    ASSERT_TRUE(inboxFile.open(QIODevice::ReadOnly));
    const QByteArray written = inboxFile.readAll();
    // Unescaped, the literal is \\STATION1\Velmora. No simulator empties the inbox in this test,
    // so both orders are still in it, and four occurrences come to two per order.
    EXPECT_EQ(written.count(QByteArrayLiteral("\\\\STATION1\\Velmora")), 4) << written.toStdString();
    EXPECT_TRUE(m_velmora.stop()) << m_velmora.log().toStdString();
}
