#include "data/api/api_server_fixture.h"
#include "data/api/gated_system_repository.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using api_testing::ApiServerTest;
using api_testing::GatedSystemRepository;
using api_testing::HttpTestClient;

QByteArray head(const QByteArray &method, const QByteArray &path, const QByteArray &extra = {})
{
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

class ConnectionLimitsTest : public ApiServerTest
{
protected:
    /// After whatever the test did, a plain request is still answered.
    void expectStillServing()
    {
        const std::optional<api_testing::HttpAnswer> health = get("/api/v1/health");
        ASSERT_TRUE(health.has_value());
        EXPECT_EQ(health->status, 200);
    }

    /// Sends `chunk` until the server refuses or `total` bytes are out; returns what was sent.
    static qint64 sendUntilRefused(HttpTestClient &client, const QByteArray &chunk, qint64 total)
    {
        qint64 sent = 0;
        while (sent < total && client.writeRaw(chunk)) {
            sent += chunk.size();
            QCoreApplication::processEvents();
        }
        return sent;
    }
};

TEST_F(ConnectionLimitsTest, AnAnnouncedBodyOverTheLimitIsRefusedBeforeItIsSent)
{
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    const qint64 announced = 33LL * 1024 * 1024;
    ASSERT_TRUE(client.writeRaw(head("POST", "/api/v1/orders",
                                     "Content-Type: application/json\r\nContent-Length: " +
                                         QByteArray::number(announced) + "\r\n")));
    client.writeRaw(QByteArray(64 * 1024, 'x'));
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->body, QByteArray(R"({"error":"Payload Too Large"})"));
    EXPECT_TRUE(client.waitClosed());
    expectStillServing();
}

TEST_F(ConnectionLimitsTest, AChunkedBodyGrowingPastTheLimitIsRefused)
{
    HttpLimits limits;
    limits.maxBodyBytes = 1024 * 1024;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    HttpTestClient client(server.port());
    ASSERT_TRUE(client.writeRaw(head("POST", "/api/v1/orders", "Transfer-Encoding: chunked\r\n")));
    const QByteArray chunk = "40000\r\n" + QByteArray(0x40000, 'x') + "\r\n";
    const qint64 sent = sendUntilRefused(client, chunk, 8 * chunk.size());
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 413);
    EXPECT_LT(sent, 8 * chunk.size());
    EXPECT_TRUE(client.waitClosed());
    expectStillServing();
}

TEST_F(ConnectionLimitsTest, AHeaderBlockOverTheLimitIsRefused)
{
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    client.writeRaw(head("GET", "/api/v1/health", "X-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n"));
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 431);
    EXPECT_EQ(answer->body, QByteArray(R"({"error":"Request Header Fields Too Large"})"));
    EXPECT_TRUE(client.waitClosed());
    expectStillServing();
}

TEST_F(ConnectionLimitsTest, RequestsWithinTheLimitsPassAlsoWhenPipelined)
{
    HttpLimits limits;
    limits.maxBodyBytes = 64;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    HttpTestClient client(server.port());
    // A body holding a blank line, a chunked body with a trailer, then a plain request.
    const QByteArray body = "{\r\n\r\n}";
    client.writeRaw(head("POST", "/api/v1/orders", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body +
                    head("POST", "/api/v1/orders", "Transfer-Encoding: chunked\r\n") + "4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n" +
                    head("GET", "/api/v1/health"));
    const std::optional<api_testing::HttpAnswer> first = client.receive();
    const std::optional<api_testing::HttpAnswer> second = client.receive();
    const std::optional<api_testing::HttpAnswer> third = client.receive();
    ASSERT_TRUE(first && second && third) << (first ? first->status : 0) << " " << (second ? second->status : 0);
    EXPECT_EQ(first->status, 400);
    EXPECT_EQ(second->status, 400);
    EXPECT_EQ(third->status, 200);
}

TEST_F(ConnectionLimitsTest, AHeaderThatNeverEndsIsDroppedInTime)
{
    HttpLimits limits;
    limits.headerTimeout = 50ms;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    HttpTestClient client(server.port());
    client.writeRaw("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(client.waitClosed());
    expectStillServing();
}

TEST_F(ConnectionLimitsTest, AnIdleConnectionIsClosedAfterItsAnswer)
{
    HttpLimits limits;
    limits.idleTimeout = 100ms;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    HttpTestClient client(server.port());
    client.send("GET", "/api/v1/health");
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(client.waitClosed());
    expectStillServing();
}

TEST_F(ConnectionLimitsTest, AnAnswerTakingLongerThanTheIdleTimeIsStillSent)
{
    HttpLimits limits;
    limits.idleTimeout = 100ms;
    GatedSystemRepository systems;
    ApiServer &server = startServer(std::nullopt, &systems, limits);
    HttpTestClient client(server.port());
    client.send("GET", "/api/v1/systems");
    ASSERT_TRUE(waitUntil([&] { return systems.entered; }));
    // Several idle times pass while the handler still works on the answer.
    QTest::qWait(400);
    systems.open();
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
}

TEST_F(ConnectionLimitsTest, AConnectionInUseIsNotClosedAnIdleTimeAfterItOpened)
{
    HttpLimits limits;
    limits.idleTimeout = 1000ms;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    HttpTestClient client(server.port());
    // Requests well within the idle time of each other, for two and a half idle times in all.
    QElapsedTimer inUse;
    inUse.start();
    int answered = 0;
    while (inUse.elapsed() < 2500) {
        client.send("GET", "/api/v1/health");
        const std::optional<api_testing::HttpAnswer> answer = client.receive();
        ASSERT_TRUE(answer.has_value()) << "no answer after " << answered << " answers, " << inUse.elapsed() << " ms";
        EXPECT_EQ(answer->status, 200);
        ++answered;
        QTest::qWait(20);
    }
}

TEST_F(ConnectionLimitsTest, ConnectionsBeyondTheLimitAreClosedAtOnce)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "under Wine the clients see only one of the 44 refused connections closed; not yet told "
                    "apart from a Windows fault (docs/windows.md)";
#endif
    ApiServer &server = startServer(std::nullopt);
    // Connected without blocking (the server accepts in this thread's event loop); each
    // asks for the health answer as soon as it is connected.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 300; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, raw, [raw] { raw->write(head("GET", "/api/v1/health")); });
        raw->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        sockets.push_back(std::move(socket));
    }
    int answered = 0;
    int closed = 0;
    const bool settled = QTest::qWaitFor([&] {
        answered = 0;
        closed = 0;
        for (const auto &socket : sockets) {
            answered += socket->peek(12) == "HTTP/1.1 200" ? 1 : 0;
            closed += socket->state() == QAbstractSocket::UnconnectedState && socket->bytesAvailable() == 0 ? 1 : 0;
        }
        return answered + closed == 300;
    }, 20000);
    EXPECT_TRUE(settled) << answered << " answered, " << closed << " closed";
    EXPECT_EQ(answered, 256);
    EXPECT_EQ(closed, 300 - 256);

    sockets.clear();
    // The server learns of the hang-ups on later turns of its event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        const std::optional<api_testing::HttpAnswer> health = get("/api/v1/health");
        return health && health->status == 200;
    }, 10000));
}

} // namespace
