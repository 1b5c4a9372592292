#include "data/api/api_server_fixture.h"
#include "data/api/gated_system_repository.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>
#include <ostream>
#include <string>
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

/// A client that streams a request body as fast as the server takes it, without waiting for
/// an answer, as most clients do. It takes only the first bytes of the answer from the system
/// and then reads nothing more, so it does not see the server's end of stream either and goes
/// on sending until the server stops taking bytes and closes the connection. It runs in a
/// thread of its own, so that the server's event loop runs at full speed meanwhile.
class StreamingClient : public QThread
{
public:
    static constexpr qint64 AnswerStart = 16;

    StreamingClient(quint16 port, QByteArray head, bool chunked, qint64 piece, qint64 offered)
        : m_port(port)
        , m_head(std::move(head))
        , m_piece(chunked ? QByteArray::number(piece, 16) + "\r\n" + QByteArray(piece, 'x') + "\r\n"
                          : QByteArray(piece, 'x'))
        , m_bodyPerPiece(piece)
        , m_offered(offered)
    {
    }

    /// Streams until the connection has ended or everything offered is out, running the
    /// calling thread's event loop meanwhile; true when the connection ended first.
    bool streamUntilClosed()
    {
        QEventLoop loop;
        QObject::connect(this, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        start();
        loop.exec();
        wait();
        return m_closed;
    }

    /// Body bytes the system took from the client, roughly (whole pieces).
    qint64 bodySent() const { return m_sent; }
    QByteArray answerStart() const { return m_answerStart; }

protected:
    void run() override
    {
        QTcpSocket socket;
        socket.setReadBufferSize(AnswerStart);
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (!socket.waitForConnected(5000))
            return;
        socket.write(m_head);
        qint64 handed = 0;
        const auto queuedPieces = [&] { return (socket.bytesToWrite() + m_piece.size() - 1) / m_piece.size(); };
        while (socket.state() == QAbstractSocket::ConnectedState && (handed < m_offered || socket.bytesToWrite() > 0)) {
            // A few pieces queued at a time, so the socket's own buffer stays small.
            while (socket.bytesToWrite() < 4 * m_piece.size() && handed < m_offered) {
                socket.write(m_piece);
                handed += m_bodyPerPiece;
            }
            m_sent = handed - queuedPieces() * m_bodyPerPiece;
            socket.waitForBytesWritten(1000);
            if (m_answerStart.isEmpty())
                m_answerStart = socket.peek(AnswerStart);
        }
        m_closed = socket.state() != QAbstractSocket::ConnectedState;
    }

private:
    quint16 m_port;
    QByteArray m_head;
    QByteArray m_piece;
    qint64 m_bodyPerPiece;
    qint64 m_offered;
    // Written by the client's thread, read after it has finished.
    qint64 m_sent = 0;
    QByteArray m_answerStart;
    bool m_closed = false;
};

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

struct OverLimitCase
{
    const char *name;
    bool chunked;
    qint64 maxBodyBytes;
};

void PrintTo(const OverLimitCase &c, std::ostream *os)
{
    *os << c.name;
}

class BodyOverTheLimitTest : public ConnectionLimitsTest, public ::testing::WithParamInterface<OverLimitCase>
{
};

TEST_P(BodyOverTheLimitTest, IsRefusedAndNotReadFurtherWhileTheClientStreamsOn)
{
    const OverLimitCase &param = GetParam();
    HttpLimits limits;
    limits.maxBodyBytes = param.maxBodyBytes;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    const QByteArray framing = param.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                             : QByteArray("Content-Length: 1500000000\r\n");
    // Had the server gone on reading (and dropping) until it closed, the client would have
    // got hundreds of MiB out by then; held back by TCP, it gets out what the system's
    // buffers take.
    const qint64 offered = 1024LL * 1024 * 1024;
    StreamingClient client(server.port(), head("POST", "/api/v1/orders", "Content-Type: application/json\r\n" + framing),
                           param.chunked, 256 * 1024, offered);
    EXPECT_TRUE(client.streamUntilClosed()) << "the server took all " << offered << " bytes";
    EXPECT_EQ(client.answerStart(), QByteArray("HTTP/1.1 413 Pay"));
    EXPECT_LT(client.bodySent(), param.maxBodyBytes + 64LL * 1024 * 1024);
    EXPECT_EQ(server.bodyBytesHeld(), 0);
    expectStillServing();
}

INSTANTIATE_TEST_SUITE_P(Framings, BodyOverTheLimitTest,
                         ::testing::Values(OverLimitCase{"DeclaredLength", false, 32LL * 1024 * 1024},
                                           OverLimitCase{"Chunked", true, 1024 * 1024}),
                         [](const ::testing::TestParamInfo<OverLimitCase> &info) { return std::string(info.param.name); });

TEST_F(ConnectionLimitsTest, ARequestLeftForLaterByTheHttpModuleIsCountedOnce)
{
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    // The HTTP module reads one request per turn: the second request's start waits in the
    // socket's buffer while the first is answered, and is looked at again when the rest of its
    // body arrives. Counted twice, its body would seem to end early, and its last bytes,
    // which look like a header block announcing a huge body, would be refused.
    const QByteArray lookalike = "X-Pad: 1\r\nContent-Length: 999999999\r\n\r\n";
    const QByteArray start(lookalike.size(), 'a');
    const QByteArray body = start + QByteArray(100, 'b') + lookalike;
    ASSERT_TRUE(client.writeRaw(head("GET", "/api/v1/health") +
                                head("POST", "/api/v1/orders", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
                                start));
    const std::optional<api_testing::HttpAnswer> first = client.receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 200);
    // The rest of the body, then a request over the limit, which must still be seen as such.
    ASSERT_TRUE(client.writeRaw(body.mid(start.size()) +
                                head("POST", "/api/v1/orders", "Content-Length: " + QByteArray::number(64LL * 1024 * 1024) + "\r\n")));
    const std::optional<api_testing::HttpAnswer> second = client.receive();
    const std::optional<api_testing::HttpAnswer> third = client.receive();
    ASSERT_TRUE(second && third) << (second ? second->status : 0);
    EXPECT_EQ(second->status, 400);
    EXPECT_EQ(third->status, 413);
}

TEST_F(ConnectionLimitsTest, ABodyThatWouldPassTheBudgetIsTurnedAwayWhileTheFirstProceeds)
{
    HttpLimits limits;
    limits.maxBodyBytes = 1024 * 1024;
    limits.bodyBudgetBytes = 1024 * 1024;
    limits.retryAfter = std::chrono::seconds(7);
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    const qint64 length = 600 * 1024;
    HttpTestClient first(server.port());
    ASSERT_TRUE(first.writeRaw(head("POST", "/api/v1/orders", "Content-Length: " + QByteArray::number(length) + "\r\n") +
                               QByteArray(100 * 1024, 'x')));
    ASSERT_TRUE(waitUntil([&] { return server.bodyBytesHeld() == length; })) << server.bodyBytesHeld();

    struct Case
    {
        const char *name;
        QByteArray framing;
        QByteArray body;
    };
    const QByteArray chunk100k = QByteArray::number(100 * 1024, 16) + "\r\n" + QByteArray(100 * 1024, 'y') + "\r\n";
    const std::vector<Case> cases = {
        {"a declared length", "Content-Length: " + QByteArray::number(length) + "\r\n", QByteArray(64 * 1024, 'y')},
        {"one large chunk", "Transfer-Encoding: chunked\r\n", QByteArray::number(length, 16) + "\r\n" + QByteArray(64 * 1024, 'y')},
        // The first chunk fits and is let in; the one that would pass the budget is not.
        {"chunks adding up", "Transfer-Encoding: chunked\r\n",
         chunk100k + QByteArray::number(400 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'y')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestClient second(server.port());
        second.writeRaw(head("POST", "/api/v1/orders", c.framing) + c.body);
        const std::optional<api_testing::HttpAnswer> busy = second.receive();
        ASSERT_TRUE(busy.has_value());
        EXPECT_EQ(busy->status, 503);
        EXPECT_EQ(busy->header("Retry-After"), QByteArray("7"));
        EXPECT_EQ(busy->header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(busy->body, QByteArray(R"({"error":"Service Unavailable"})"));
        EXPECT_TRUE(second.waitClosed());
        EXPECT_EQ(server.bodyBytesHeld(), length);
    }

    // The first body goes on to its handler (which finds no order in it).
    ASSERT_TRUE(first.writeRaw(QByteArray(length - 100 * 1024, 'x')));
    const std::optional<api_testing::HttpAnswer> answer = first.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
    expectStillServing();
}

struct ReleaseCase
{
    const char *name;
    bool chunked;
    /// What the client does after the first part of its body.
    void (*then)(HttpTestClient &client, qint64 rest);
};

void PrintTo(const ReleaseCase &c, std::ostream *os)
{
    *os << c.name;
}

class BodyBudgetReleaseTest : public ConnectionLimitsTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(BodyBudgetReleaseTest, GivesTheBodyBackAndLetsTheNextOneIn)
{
    const ReleaseCase &param = GetParam();
    HttpLimits limits;
    limits.maxBodyBytes = 1024 * 1024;
    limits.bodyBudgetBytes = 1024 * 1024;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    const qint64 length = 600 * 1024;
    const qint64 part = 100 * 1024;
    HttpTestClient first(server.port());
    const QByteArray framing = param.chunked ? "Transfer-Encoding: chunked\r\n"
                                             : "Content-Length: " + QByteArray::number(length) + "\r\n";
    const QByteArray chunkLine = param.chunked ? QByteArray::number(length, 16) + "\r\n" : QByteArray();
    ASSERT_TRUE(first.writeRaw(head("POST", "/api/v1/orders", framing) + chunkLine + QByteArray(part, 'x')));
    ASSERT_TRUE(waitUntil([&] { return server.bodyBytesHeld() == length; })) << server.bodyBytesHeld();

    param.then(first, length - part);
    EXPECT_TRUE(waitUntil([&] { return server.bodyBytesHeld() == 0; })) << server.bodyBytesHeld();

    HttpTestClient next(server.port());
    next.send("POST", "/api/v1/orders", {}, QByteArray(length, 'z'));
    const std::optional<api_testing::HttpAnswer> answer = next.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BodyBudgetReleaseTest,
    ::testing::Values(
        ReleaseCase{"HangUpInTheMiddleOfTheBody", false, [](HttpTestClient &client, qint64) { client.hangUp(); }},
        ReleaseCase{"HangUpInTheMiddleOfAChunk", true, [](HttpTestClient &client, qint64) { client.hangUp(); }},
        // The HTTP module keeps a connection's last request until the next one begins.
        ReleaseCase{"AnsweredAndTheNextRequestBegun", false,
                    [](HttpTestClient &client, qint64 rest) {
                        client.writeRaw(QByteArray(rest, 'x'));
                        const std::optional<api_testing::HttpAnswer> answer = client.receive();
                        EXPECT_TRUE(answer && answer->status == 400);
                        client.send("GET", "/api/v1/health");
                        const std::optional<api_testing::HttpAnswer> health = client.receive();
                        EXPECT_TRUE(health && health->status == 200);
                    }},
        ReleaseCase{"ChunkedAnsweredAndTheConnectionClosed", true,
                    [](HttpTestClient &client, qint64 rest) {
                        client.writeRaw(QByteArray(rest, 'x') + "\r\n0\r\n\r\n");
                        const std::optional<api_testing::HttpAnswer> answer = client.receive();
                        EXPECT_TRUE(answer && answer->status == 400);
                        client.hangUp();
                    }}),
    [](const ::testing::TestParamInfo<ReleaseCase> &info) { return std::string(info.param.name); });

TEST_F(ConnectionLimitsTest, HealthIsAnsweredWhileManyClientsStreamBodies)
{
    HttpLimits limits;
    limits.maxBodyBytes = 1024 * 1024;
    limits.bodyBudgetBytes = 2 * 1024 * 1024;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    const qint64 length = 900 * 1024;
    const qint64 piece = 64 * 1024;
    std::vector<std::unique_ptr<HttpTestClient>> clients;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<HttpTestClient>(server.port()));
        clients.back()->writeRaw(head("POST", "/api/v1/orders", "Content-Length: " + QByteArray::number(length) + "\r\n"));
    }
    // Two bodies fit into the budget; the others are turned away as they stream on.
    for (qint64 sent = 0; sent < length; sent += piece) {
        for (const auto &client : clients)
            client->writeRaw(QByteArray(std::min(piece, length - sent), 'x'));
        const std::optional<api_testing::HttpAnswer> health = get("/api/v1/health");
        ASSERT_TRUE(health.has_value()) << "after " << sent << " bytes of each body";
        EXPECT_EQ(health->status, 200);
    }
    std::map<int, int> statuses;
    for (const auto &client : clients) {
        const std::optional<api_testing::HttpAnswer> answer = client->receive();
        ++statuses[answer ? answer->status : 0];
    }
    EXPECT_EQ(statuses, (std::map<int, int>{{400, 2}, {503, 4}}));
    EXPECT_LE(server.bodyBytesHeld(), 2 * length);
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
