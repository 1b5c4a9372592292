/*
 * Exercises a running ApiServer over HTTP: key and Host checks, the health and systems answers,
 * the choice of port, logging, and the fate of requests around a stop. Most tests start the server
 * through the fixture; two build their own to control the port. Where a request must be caught
 * half done, a GatedSystemRepository takes the place of the real one: the test sends a systems
 * request, waits for `entered`, acts on the server or the client, then calls `open` and reads what
 * arrives.
 */
#include "api/api_server_fixture.h"
#include "api/gated_system_repository.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/host_name.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTcpServer>

using api_testing::ApiServerTest;
using api_testing::GatedSystemRepository;
using api_testing::HttpAnswer;
using api_testing::HttpTestClient;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Compared byte for byte, so even an added space in the JSON would fail the cases.
const QByteArray UnauthorizedBody = R"({"error":"Unauthorized"})";
const QByteArray MisdirectedBody = R"({"error":"Misdirected Request"})";

struct KeyCase
{
    const char *description;
    // With nullopt the server has no key to ask for, which the descriptions call protected mode:
    // non-public paths are then answered only for requests that count as local.
    std::optional<QString> configuredKey;
    QByteArray method;
    QByteArray path;
    Headers headers;
    int status;
    QByteArray body; // empty: not compared
};

} // namespace

TEST_F(ApiServerTest, KeyCheckAnswersEachCaseAsConfigured)
{
    // The rows fix how the checks combine. A foreign Host gets 421, even on a public path or an
    // unknown route, unless the request carries the right configured key. A Host that is an
    // address of another interface passes that check, but without a key configured it is not
    // local, so /api/v1/systems gives 401 while /api/v1/health gives 200. Routing comes last: an
    // unknown path without the key yields 401, not 404, and so does not reveal which routes exist.
    const QList<KeyCase> cases = {
        {"no key configured, no header", std::nullopt, "GET", "/api/v1/systems", {}, 200, "[]"},
        {"empty key configured, no header", QString(), "GET", "/api/v1/systems", {}, 200, "[]"},
        {"key set, no header", QStringLiteral("s3cret"), "GET", "/api/v1/systems", {}, 401, UnauthorizedBody},
        {"key set, value differs in case", QStringLiteral("s3cret"), "GET", "/api/v1/systems",
         {{"x-api-key", "S3CRET"}}, 401, UnauthorizedBody},
        {"key set, longer value", QStringLiteral("s3cret"), "GET", "/api/v1/systems",
         {{"x-api-key", "s3cret2"}}, 401, UnauthorizedBody},
        {"key set, exact value", QStringLiteral("s3cret"), "GET", "/api/v1/systems", {{"x-api-key", "s3cret"}}, 200, "[]"},
        {"key set, header name in upper case", QStringLiteral("s3cret"), "GET", "/api/v1/systems",
         {{"X-API-KEY", "s3cret"}}, 200, "[]"},
        {"key set, health is public", QStringLiteral("s3cret"), "GET", "/api/v1/health", {}, 200, {}},
        {"key set, /health is not public", QStringLiteral("s3cret"), "GET", "/health", {}, 401, UnauthorizedBody},
        {"key set, an image named health needs the key", QStringLiteral("s3cret"), "GET",
         "/api/v1/orders/some-order/images/health", {}, 401, UnauthorizedBody},
        {"key set, unknown route without key", QStringLiteral("s3cret"), "GET", "/api/v1/nothing", {}, 401,
         UnauthorizedBody},
        {"key set, wrong method with key", QStringLiteral("s3cret"), "GET", "/api/v1/orders",
         {{"x-api-key", "s3cret"}}, 404, "Route not found"},
        {"key set, public path with wrong method", QStringLiteral("s3cret"), "POST", "/api/v1/health", {}, 404,
         "Route not found"},
        {"key set, root is public", QStringLiteral("s3cret"), "GET", "/", {}, 200, {}},
        {"key set, status is public", QStringLiteral("s3cret"), "GET", "/status", {}, 200, {}},
        {"key set, status with trailing slash is not public", QStringLiteral("s3cret"), "GET", "/status/", {}, 401,
         UnauthorizedBody},
        {"key set, systems with trailing slash", QStringLiteral("s3cret"), "GET", "/api/v1/systems/",
         {{"x-api-key", "s3cret"}}, 404, "Route not found"},
        {"protected mode, foreign Host", std::nullopt, "GET", "/api/v1/systems", {{"Host", "evil.example:19812"}},
         421, MisdirectedBody},
        {"protected mode, Host of another interface", std::nullopt, "GET", "/api/v1/systems",
         {{"Host", "192.168.1.20:19812"}}, 401, UnauthorizedBody},
        {"protected mode, cross-site Origin", std::nullopt, "GET", "/api/v1/systems",
         {{"Origin", "http://evil.example"}}, 401, UnauthorizedBody},
        {"protected mode, Origin null", std::nullopt, "GET", "/api/v1/systems", {{"Origin", "null"}}, 401,
         UnauthorizedBody},
        {"protected mode, loopback Origin", std::nullopt, "GET", "/api/v1/systems",
         {{"Origin", "http://localhost:3000"}}, 200, "[]"},
        {"protected mode, Host localhost", std::nullopt, "GET", "/api/v1/systems", {{"Host", "localhost"}}, 200,
         "[]"},
        {"protected mode, unknown route from a foreign Host", std::nullopt, "GET", "/api/v1/nothing",
         {{"Host", "evil.example"}}, 421, MisdirectedBody},
        {"protected mode, public path from a foreign Host", std::nullopt, "GET", "/api/v1/health",
         {{"Host", "evil.example"}}, 421, MisdirectedBody},
        {"protected mode, public path from another interface", std::nullopt, "GET", "/api/v1/health",
         {{"Host", "192.168.1.20"}}, 200, {}},
        {"protected mode, empty Host", std::nullopt, "GET", "/api/v1/health", {{"Host", ""}}, 421, MisdirectedBody},
        {"protected mode, any key from a foreign Host", std::nullopt, "GET", "/api/v1/health",
         {{"Host", "evil.example"}, {"x-api-key", ""}}, 421, MisdirectedBody},
        {"key set, foreign Host with the right key", QStringLiteral("s3cret"), "GET", "/api/v1/systems",
         {{"Host", "evil.example"}, {"x-api-key", "s3cret"}}, 200, "[]"},
        {"key set, status page from a foreign Host with the right key", QStringLiteral("s3cret"), "GET", "/status",
         {{"Host", "pvs.example"}, {"x-api-key", "s3cret"}}, 200, {}},
        {"key set, status page from a foreign Host without key", QStringLiteral("s3cret"), "GET", "/status",
         {{"Host", "evil.example"}}, 421, MisdirectedBody},
        {"key set, foreign Host with a wrong key", QStringLiteral("s3cret"), "GET", "/api/v1/systems",
         {{"Host", "evil.example"}, {"x-api-key", "s3cre"}}, 421, MisdirectedBody},
        {"key set, this machine's name with the right key", QStringLiteral("s3cret"), "GET", "/api/v1/systems",
         {{"Host", HostName::current().toUtf8() + ":19812"}, {"x-api-key", "s3cret"}}, 200, "[]"},
        {"key set, this machine's name on a public path", QStringLiteral("s3cret"), "GET", "/api/v1/health",
         {{"Host", HostName::current().toUtf8()}}, 200, {}},
    };
    // Started once for the whole table. Saving a new key before each request also proves that a
    // changed key takes effect without a restart.
    startServer(std::nullopt);
    for (const KeyCase &testCase : cases) {
        SCOPED_TRACE(testCase.description);
        PartialSetting setting;
        setting.apiKey = testCase.configuredKey;
        run(m_settings.save(setting));
        // Uses `fetch` directly because `get` cannot send other methods than GET.
        const std::optional<HttpAnswer> answer =
            api_testing::fetch(m_server->port(), testCase.method, testCase.path, testCase.headers);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, testCase.status);
        if (!testCase.body.isEmpty()) {
            EXPECT_EQ(answer->body, testCase.body);
        }
        // Both refusals carry JSON bodies, unlike the plain "Route not found" text, so their
        // content type is checked for every such row.
        if (testCase.status == 401 || testCase.status == 421) {
            EXPECT_EQ(answer->header("content-type"), "application/json");
        }
    }
}

TEST_F(ApiServerTest, HealthAnswersStatusVersionAndUtcTimestamp)
{
    // Set before the request, as the answer must report the application's version.
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2.1"));
    // A key is configured but none is sent, so this also relies on the health path being public.
    startServer(QStringLiteral("k"));
    const std::optional<HttpAnswer> answer = get("/api/v1/health");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("content-type"), "application/json");
    // Anchored at both ends, so the order of the fields is fixed and no further field may appear.
    // The timestamp needs exactly three decimals and a closing Z, which stays outside the captured
    // group.
    const QRegularExpression shape(
        QStringLiteral(R"(^\{"status":"ok","version":"4\.2\.1","timestamp":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z"\}$)"));
    const QRegularExpressionMatch match = shape.match(QString::fromUtf8(answer->body));
    ASSERT_TRUE(match.hasMatch()) << answer->body.toStdString();
    // Without the Z the text is parsed as local time. The comparison below therefore takes only
    // its date and time and declares them UTC; comparing `stamp` itself would be off by the zone's
    // offset.
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // One minute leaves room for a slow run, yet local time sent as UTC would be off by far more:
    // 3600 seconds for a zone one hour away.
    EXPECT_LE(std::abs(QDateTime::currentDateTimeUtc().toSecsSinceEpoch() -
                       QDateTime(stamp.date(), stamp.time(), Qt::UTC).toSecsSinceEpoch()),
              60);
}

TEST_F(ApiServerTest, SystemsListsVisibleSystemsWithInterfaceInUpperCase)
{
    auto addSystemRow = [this](const QString &bvs, std::optional<QString> interface, bool hidden) {
        PartialSystem system;
        system.pkUuid = QStringLiteral("uuid-") + bvs;
        system.bvs = bvs;
        // The quotes must arrive escaped and the umlaut as plain UTF-8.
        system.name = bvs + QStringLiteral(" \"Röntgen\"");
        system.bvsInterface = interface;
        system.hidden = hidden;
        run(db().systemDao().upsert(system));
    };
    // The three rows cover a missing interface, which is reported as VDDS, a lower-case one, which
    // is reported as SLIDA, and a hidden system, which must not appear although its interface is
    // valid.
    addSystemRow(QStringLiteral("ALPHA"), std::nullopt, false);
    addSystemRow(QStringLiteral("BETA"), QStringLiteral("slida"), false);
    addSystemRow(QStringLiteral("GAMMA"), QStringLiteral("VDDS"), true);
    startServer(std::nullopt);

    const std::optional<HttpAnswer> answer = get("/api/v1/systems");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("content-type"), "application/json");
    // Compares the whole text, so the order of the systems and of the keys within each one counts
    // too.
    EXPECT_EQ(QString::fromUtf8(answer->body),
              QStringLiteral(R"([{"bvs":"ALPHA","name":"ALPHA \"Röntgen\"","interface":"VDDS"},)"
                             R"({"bvs":"BETA","name":"BETA \"Röntgen\"","interface":"SLIDA"}])"));
}

TEST_F(ApiServerTest, StartFailsWithThePortTakenMessage)
{
    QTcpServer holder;
    // Port 0 lets the system pick a free port. The holder keeps it occupied until the end of the
    // test, so the server's attempt to bind the same port has to fail.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    PartialSetting setting;
    setting.apiPort = holder.serverPort();
    run(m_settings.save(setting));
    // A local server, because `startServer` would overwrite the port with 0 and expects the start
    // to succeed.
    ApiServer server(&m_patientRepository, &m_systemRepository, &m_mmoRepository, &m_intake, &m_stateMachine,
                     &m_settings);
    const Result<void> started = run(server.start([] { return false; }, [] { return false; }));
    ASSERT_TRUE(started.isErr()) << "start succeeded on a taken port";
    const QString expected = QStringLiteral("REST-API konnte nicht auf Port %1 gestartet werden – Port bereits "
                                            "belegt (läuft noch eine andere Velmora-Instanz?). Details: ")
                                 .arg(holder.serverPort());
    // Only the beginning is fixed, as the details come from the system and vary. The size check
    // that follows makes sure that some details are really there.
    EXPECT_TRUE(started.error().message().startsWith(expected)) << started.error().message().toStdString();
    EXPECT_GT(started.error().message().size(), expected.size());
    EXPECT_FALSE(server.isListening());
}

TEST_F(ApiServerTest, ListensOnTheDefaultPortWhenNoneIsSet)
{
    // No port is saved beforehand, which `startServer` would do, so the server has to fall back on
    // its default. The test needs port 19812 to be free on the machine.
    ApiServer server(&m_patientRepository, &m_systemRepository, &m_mmoRepository, &m_intake, &m_stateMachine,
                     &m_settings);
    ASSERT_TRUE(run(server.start([] { return false; }, [] { return false; })).isOk());
    EXPECT_EQ(server.port(), 19812);
    const std::optional<HttpAnswer> answer = api_testing::fetch(19812, "GET", "/api/v1/health");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    // The fixture's `TearDown` knows only `m_server`, so this server is stopped here.
    run(server.stop());
}

TEST_F(ApiServerTest, StopLogsEachTimeAndRestartServesAgain)
{
    QStringList lines;
    LogService::resetForTesting();
    // The console writer collects each line in `lines`, while the log file is written under the
    // test's own directory. This allows the two outputs to be compared.
    LogService::setConsoleWriterForTesting([&lines](const QString &line) { lines.append(line); });
    ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());

    startServer(std::nullopt);
    // Kept for the check after the stop, when the old port must no longer answer.
    const quint16 port = m_server->port();
    EXPECT_EQ(lines.filter(QStringLiteral("ApiServer: listening on port %1").arg(port)).size(), 1);
    ASSERT_TRUE(get("/api/v1/health").has_value());
    EXPECT_EQ(lines.filter(QStringLiteral("GET /api/v1/health 200")).size(), 1);
    // A request is traced on the console only: a polling client must not flood the file.
    LogService::flush();
    QFile logFile(LogService::logFile());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray logged = logFile.readAll();
    EXPECT_TRUE(logged.contains("ApiServer: listening on port"));
    EXPECT_FALSE(logged.contains("/api/v1/health")) << logged.toStdString();

    // The second stop finds nothing left to close but must still succeed and log its line, hence
    // the expected count of two.
    run(m_server->stop());
    run(m_server->stop());
    EXPECT_EQ(lines.filter(QStringLiteral("ApiServer: stopped")).size(), 2);
    EXPECT_FALSE(m_server->isListening());
    EXPECT_FALSE(api_testing::fetch(port, "GET", "/api/v1/health").has_value());

    // The saved port is still 0, so the restarted server may listen on a different one; `get` asks
    // for the current port each time.
    ASSERT_TRUE(run(m_server->start([] { return false; }, [] { return false; })).isOk());
    const std::optional<HttpAnswer> answer = get("/api/v1/health");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    run(m_server->stop());
    // The writer refers to the local `lines`, and `TearDown` stops the server once more, which
    // logs again. The log is therefore reset before `lines` goes out of scope.
    LogService::resetForTesting();
}


TEST_F(ApiServerTest, SlowHandlerDoesNotHoldUpOtherRequests)
{
    GatedSystemRepository systems;
    startServer(std::nullopt, &systems);
    HttpTestClient slow(m_server->port());
    slow.send("GET", "/api/v1/systems");
    // From here on the request is known to be inside its handler and held at the gate. Without
    // this wait, the health request could be answered before the slow one had even arrived.
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));

    const std::optional<HttpAnswer> health = get("/api/v1/health");
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->status, 200);

    systems.open();
    const std::optional<HttpAnswer> answer = slow.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    // The SLOW system comes from the gated repository, which shows that the answer belongs to the
    // held request.
    EXPECT_EQ(answer->body, R"([{"bvs":"SLOW","name":"Slow","interface":"VDDS"}])");
}

TEST_F(ApiServerTest, ClientHangingUpBeforeTheAnswerLeavesTheServerServing)
{
    GatedSystemRepository systems;
    startServer(std::nullopt, &systems);
    {
        // The inner scope destroys the client as well, so nothing on its side is left to take the
        // answer.
        HttpTestClient client(m_server->port());
        client.send("GET", "/api/v1/systems");
        ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
        client.hangUp();
    }
    // A hang-up looks like the end of the client's sending side, after which it may still
    // wait for its answer: the connection is kept until the answer has been tried, and goes
    // once the client's system refuses it.
    systems.open();
    // Connections are found as socket children of the server. An empty list means that the dropped
    // one has been released and does not stay until the server is destroyed.
    ASSERT_TRUE(waitUntil([&] { return m_server->findChildren<QTcpSocket *>().isEmpty(); }));

    const std::optional<HttpAnswer> health = get("/api/v1/health");
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->status, 200);
}

TEST_F(ApiServerTest, ErrorEscapingAHandlerAnswers500AndTheServerKeepsRunning)
{
    GatedSystemRepository systems;
    // Makes the repository call end in an error that the handler does not catch.
    systems.fail = true;
    startServer(std::nullopt, &systems);
    HttpTestClient client(m_server->port());
    client.send("GET", "/api/v1/systems");
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
    systems.open();
    const std::optional<HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 500);
    // The client gets a fixed text; details of the error are not passed on.
    EXPECT_EQ(answer->body, "Internal Server Error");

    const std::optional<HttpAnswer> health = get("/api/v1/health");
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->status, 200);
}

TEST_F(ApiServerTest, RequestPendingAtStopIsStillAnswered)
{
    GatedSystemRepository systems;
    startServer(std::nullopt, &systems);
    HttpTestClient client(m_server->port());
    client.send("GET", "/api/v1/systems");
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
    // Returns while the gate is still closed, so a stop does not depend on the handlers being
    // finished. The connection with the pending request has to survive it, or the answer below
    // could not be delivered.
    run(m_server->stop());
    systems.open();
    const std::optional<HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
}


TEST_F(ApiServerTest, StoppedServerCountsRequestsInProgressAndRefusesNewOnesOnOpenConnections)
{
    GatedSystemRepository systems;
    startServer(std::nullopt, &systems);
    const quint16 port = m_server->port();
    HttpTestClient kept(port);
    // Completes one exchange first, so that an idle connection is already open when the server
    // closes.
    kept.send("GET", "/api/v1/health");
    ASSERT_TRUE(kept.receive().has_value());
    HttpTestClient slow(port);
    slow.send("GET", "/api/v1/systems");
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
    // Only the held request counts; the finished one on the idle connection does not.
    EXPECT_EQ(m_server->requestsInProgress(), 1);

    // Closing ends the acceptance of new connections but keeps existing ones. A new client cannot
    // connect, a further request on the idle connection gets 503, and the request already in
    // progress is still answered normally.
    m_server->close();
    EXPECT_FALSE(HttpTestClient(port).isConnected());
    kept.send("GET", "/api/v1/health");
    const std::optional<HttpAnswer> refused = kept.receive();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 503);

    systems.open();
    const std::optional<HttpAnswer> answer = slow.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    // The count falls back to zero once the answer is out, so it can be used to wait for the
    // remaining requests.
    EXPECT_EQ(m_server->requestsInProgress(), 0);
}

TEST_F(ApiServerTest, RequestUnfinishedAtTheStopIsAnswered503AndItsLateAnswerIsDropped)
{
    GatedSystemRepository systems;
    startServer(std::nullopt, &systems);
    HttpTestClient slow(m_server->port());
    slow.send("GET", "/api/v1/systems");
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
    m_server->close();

    // Returns how many requests it answered in place of their handlers: one here, and zero on the
    // second call, because a request answered this way no longer counts as in progress.
    EXPECT_EQ(m_server->answerUnfinished(), 1);
    const std::optional<HttpAnswer> answer = slow.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(m_server->requestsInProgress(), 0);
    EXPECT_EQ(m_server->answerUnfinished(), 0);

    // The handler's own answer comes later and is not sent after the 503.
    systems.open();
    // The short wait is expected to run out. A second answer on this connection would be taken by
    // the client as the reply to its next request.
    EXPECT_FALSE(slow.receive(300).has_value());
}

TEST_F(ApiServerTest, ClientThatEndsItsSendingSideAfterTheRequestStillGetsTheAnswer)
{
    GatedSystemRepository systems;
    startServer(std::nullopt, &systems);
    HttpTestClient client(m_server->port());
    client.send("GET", "/api/v1/systems");
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
    // Ends only the sending direction, so the client can still read. To the server this first
    // looks the same as a client that has gone.
    ASSERT_TRUE(client.halfClose());
    // Gives the server time to notice the end of input while the handler is still held; otherwise
    // the answer might go out before that case arises.
    QTest::qWait(100);

    systems.open();
    const std::optional<HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    // No further request can come on this connection, so the server has to close it after the
    // answer.
    EXPECT_TRUE(client.waitClosed());
}
