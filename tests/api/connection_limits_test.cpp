#include "api/api_server_fixture.h"
#include "api/gated_system_repository.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <semaphore>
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

TEST_F(ConnectionLimitsTest, ConnectionsBeyondTheLimitAreClosedAtOnceWhenNoneIsIdle)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "under Wine the clients see only one of the 44 refused connections closed; not yet told "
                    "apart from a Windows fault (docs/windows.md)";
#endif
    HttpLimits limits;
    // However long connecting them takes, none of the requests counts as stalled.
    limits.stallYieldTime = std::chrono::hours(1);
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    // Connected without blocking (the server accepts in this thread's event loop). The first
    // 256 each begin a request and wait for "100 Continue", so all of them have a request in
    // progress when the others arrive; those ask for the health answer.
    const QByteArray posted = head("POST", "/api/v1/health", "Content-Length: 2\r\nExpect: 100-continue\r\n");
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const auto open = [&](int count, const QByteArray &request) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *raw = socket.get();
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw, request] { raw->write(request); });
            raw->connectToHost(QStringLiteral("127.0.0.1"), server.port());
            sockets.push_back(std::move(socket));
        }
    };
    open(256, posted);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto &s) { return s->bytesAvailable() > 0; });
    }, 20000));
    open(44, head("GET", "/api/v1/health"));
    int closed = 0;
    const bool refused = QTest::qWaitFor([&] {
        closed = 0;
        for (std::size_t i = 256; i < sockets.size(); ++i)
            closed += sockets[i]->state() == QAbstractSocket::UnconnectedState && sockets[i]->bytesAvailable() == 0;
        return closed == 44;
    }, 20000);
    EXPECT_TRUE(refused) << closed << " of 44 closed";

    int answered = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        sockets[i]->readAll(); // the interim answer
        sockets[i]->write("{}");
    }
    const bool settled = QTest::qWaitFor([&] {
        answered = 0;
        for (std::size_t i = 0; i < 256; ++i)
            answered += sockets[i]->peek(12) == "HTTP/1.1 404" ? 1 : 0;
        return answered == 256;
    }, 20000);
    EXPECT_TRUE(settled) << answered << " of 256 answered";

    sockets.clear();
    // The server learns of the hang-ups on later turns of its event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        const std::optional<api_testing::HttpAnswer> health = get("/api/v1/health");
        return health && health->status == 200;
    }, 10000));
}

TEST_F(ConnectionLimitsTest, WhenConnectionsRunOutTheLongestIdleOneMakesRoom)
{
    HttpLimits limits;
    limits.maxConnections = 4;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    // Busy: a request begun, its body awaited (the interim answer shows the server read it).
    HttpTestClient busy(server.port());
    ASSERT_TRUE(busy.writeRaw(head("POST", "/api/v1/health", "Content-Length: 2\r\nExpect: 100-continue\r\n")));
    ASSERT_TRUE(busy.waitForData());
    // Idle: connected, nothing sent; accepted in this order.
    std::vector<std::unique_ptr<HttpTestClient>> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(std::make_unique<HttpTestClient>(server.port()));

    HttpTestClient newcomer(server.port());
    newcomer.send("GET", "/api/v1/health");
    const std::optional<api_testing::HttpAnswer> answer = newcomer.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(idle[0]->waitClosed());
    EXPECT_TRUE(idle[1]->writeRaw(""));
    EXPECT_TRUE(idle[2]->writeRaw(""));

    // The busy request still completes.
    ASSERT_TRUE(busy.writeRaw("{}"));
    const std::optional<api_testing::HttpAnswer> interim = busy.receive();
    ASSERT_TRUE(interim.has_value());
    EXPECT_EQ(interim->status, 100);
    const std::optional<api_testing::HttpAnswer> final = busy.receive();
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(final->status, 404);
}

TEST_F(ConnectionLimitsTest, WhenConnectionsRunOutTheRequestStalledLongestGets408)
{
    HttpLimits limits;
    limits.maxConnections = 3;
    limits.stallYieldTime = 0ms;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    // Each begins a body and stops; the interim answer shows the server has read the head.
    std::vector<std::unique_ptr<HttpTestClient>> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(std::make_unique<HttpTestClient>(server.port()));
        ASSERT_TRUE(stalled.back()->writeRaw(
            head("POST", "/api/v1/orders", "Content-Length: 100\r\nExpect: 100-continue\r\n")));
        const std::optional<api_testing::HttpAnswer> interim = stalled.back()->receive();
        ASSERT_TRUE(interim.has_value());
        ASSERT_EQ(interim->status, 100);
        ASSERT_TRUE(stalled.back()->writeRaw("{"));
    }
    ASSERT_TRUE(stalled[1]->writeRaw("\"a\""));

    HttpTestClient newcomer(server.port());
    newcomer.send("GET", "/api/v1/health");
    const std::optional<api_testing::HttpAnswer> answer = newcomer.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    const std::optional<api_testing::HttpAnswer> refused = stalled[0]->receive();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 408);
    EXPECT_TRUE(stalled[0]->waitClosed());
    EXPECT_TRUE(stalled[1]->writeRaw(""));
    EXPECT_TRUE(stalled[2]->writeRaw(""));
}

struct RefusedHeadCase
{
    const char *name;
    QByteArray request;
    int status;
};

void PrintTo(const RefusedHeadCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedHeadTest : public ConnectionLimitsTest, public ::testing::WithParamInterface<RefusedHeadCase>
{
};

QByteArray manyHeaders(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Field-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    return lines;
}

// The HTTP module joins a folded line to the header before it, and drops every header beyond
// its hundredth: either way it would read a request other than the one the guard saw.
TEST_P(RefusedHeadTest, IsAnsweredAndTheConnectionClosed)
{
    const RefusedHeadCase &c = GetParam();
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    ASSERT_TRUE(client.writeRaw(c.request));
    const std::optional<api_testing::HttpAnswer> answer = client.receive(5000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, c.status);
    if (c.status >= 400) {
        EXPECT_TRUE(client.waitClosed());
    }
    EXPECT_EQ(server.bodyBytesHeld(), 0);
    expectStillServing();
}

INSTANTIATE_TEST_SUITE_P(
    Heads, RefusedHeadTest,
    ::testing::Values(
        RefusedHeadCase{"FoldedContentLength",
                        head("POST", "/api/v1/orders", "Content-Length:\r\n 400000000\r\n"), 400},
        RefusedHeadCase{"FoldedTransferEncoding",
                        head("POST", "/api/v1/orders", "X-Note: a\r\n\tTransfer-Encoding: chunked\r\n"), 400},
        RefusedHeadCase{"FoldedOtherHeader", head("GET", "/api/v1/health", "X-Note: a\r\n b\r\n"), 400},
        RefusedHeadCase{"HundredHeaders", head("GET", "/api/v1/health", manyHeaders(99)), 200},
        RefusedHeadCase{"HundredAndOneHeaders", head("GET", "/api/v1/health", manyHeaders(100)), 431}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectionLimitsTest, ABodyThatStopsArrivingIsAnswered408AndItsBudgetGivenBack)
{
    HttpLimits limits;
    limits.bodyStallTimeout = 50ms;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    HttpTestClient client(server.port());
    ASSERT_TRUE(client.writeRaw(head("POST", "/api/v1/orders", "Content-Length: 100000\r\n") + QByteArray(10, 'x')));
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 408);
    EXPECT_EQ(answer->body, QByteArray(R"({"error":"Request Timeout"})"));
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(server.bodyBytesHeld(), 0);
    expectStillServing();
}

TEST_F(ConnectionLimitsTest, AnExpectedContinueComesBeforeTheBodyIsSent)
{
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    ASSERT_TRUE(client.writeRaw(head("POST", "/api/v1/orders", "Content-Length: 2\r\nExpect: 100-continue\r\n")));
    const std::optional<api_testing::HttpAnswer> interim = client.receive();
    ASSERT_TRUE(interim.has_value());
    EXPECT_EQ(interim->status, 100);
    ASSERT_TRUE(client.writeRaw("[]"));
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 400);
}

TEST_F(ConnectionLimitsTest, AClientWaitingToSendItsBodyIsAskedForItOnlyWhenItsBudgetIsTaken)
{
    HttpLimits limits;
    limits.maxBodyBytes = 1024 * 1024;
    limits.bodyBudgetBytes = 1024 * 1024;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    const qint64 held = 600 * 1024;
    HttpTestClient first(server.port());
    ASSERT_TRUE(first.writeRaw(head("POST", "/api/v1/orders", "Content-Length: " + QByteArray::number(held) + "\r\n")));
    ASSERT_TRUE(waitUntil([&] { return server.bodyBytesHeld() == held; })) << server.bodyBytesHeld();

    struct Case
    {
        const char *name;
        QByteArray framing;
        int status;
    };
    // A chunked body takes its budget chunk by chunk, after the client has gone ahead.
    const std::vector<Case> cases = {
        {"a length that fits", "Content-Length: 1024\r\n", 100},
        {"a length that would pass the budget", "Content-Length: " + QByteArray::number(held) + "\r\n", 503},
        {"chunks", "Transfer-Encoding: chunked\r\n", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestClient waiting(server.port());
        ASSERT_TRUE(waiting.writeRaw(head("POST", "/api/v1/orders", c.framing + "Expect: 100-continue\r\n")));
        const std::optional<api_testing::HttpAnswer> answer = waiting.receive();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, c.status);
        waiting.hangUp();
        EXPECT_TRUE(waitUntil([&] { return server.bodyBytesHeld() == held; })) << server.bodyBytesHeld();
    }
}

struct EndingCase
{
    const char *name;
    QByteArray request;
    bool closes;
};

void PrintTo(const EndingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ConnectionEndTest : public ConnectionLimitsTest, public ::testing::WithParamInterface<EndingCase>
{
};

TEST_P(ConnectionEndTest, FollowsWhatTheRequestAsks)
{
    const EndingCase &c = GetParam();
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    ASSERT_TRUE(client.writeRaw(c.request));
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    if (c.closes) {
        // Long before the idle time of 60 s.
        EXPECT_TRUE(client.waitClosed());
        return;
    }
    ASSERT_TRUE(client.writeRaw(c.request));
    const std::optional<api_testing::HttpAnswer> again = client.receive();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ConnectionEndTest,
    ::testing::Values(
        EndingCase{"ConnectionClose", head("GET", "/api/v1/health", "Connection: close\r\n"), true},
        EndingCase{"Http10", "GET /api/v1/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", true},
        EndingCase{"Http10WithoutHost", "GET /api/v1/health HTTP/1.0\r\n\r\n", true},
        EndingCase{"Http10KeepAlive", "GET /api/v1/health HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n",
                   false},
        EndingCase{"Http11", head("GET", "/api/v1/health"), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConnectionLimitsTest, OnlyTheRequestBeforeAConnectionCloseIsAnswered)
{
    ApiServer &server = startServer(std::nullopt);
    HttpTestClient client(server.port());
    ASSERT_TRUE(client.writeRaw(head("GET", "/api/v1/health", "Connection: close\r\n") + head("GET", "/status")));
    const std::optional<api_testing::HttpAnswer> answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(client.waitClosed());
    EXPECT_FALSE(client.receive(0).has_value());
}

/// Pipelines `count` health requests without reading an answer until sending stalls (the
/// system takes no more of them for 2 s) or all are out; then reads the answers while sending
/// the rest. Runs in a thread of its own, so the server's event loop runs meanwhile.
class PipeliningClient : public QThread
{
public:
    PipeliningClient(quint16 port, int count)
        : m_port(port)
        , m_count(count)
    {
    }

    /// To be called once the server has set up its end of the connection.
    void serverReady() { m_serverReady.release(); }
    int answers() const { return m_answers; }

protected:
    void run() override
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (!socket.waitForConnected(5000))
            return;
        // Small buffers of our own, so what the system holds for us is small too.
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
        socket.setReadBufferSize(1);
        // The server keeps its own buffers small first.
        if (!m_serverReady.try_acquire_for(std::chrono::seconds(10)))
            return;
        const QByteArray request = head("GET", "/api/v1/health");
        int handed = 0;
        int idleWaits = 0;
        const auto feed = [&] {
            while (socket.bytesToWrite() < 64 * 1024 && handed < m_count) {
                socket.write(request);
                ++handed;
            }
        };
        while (socket.state() == QAbstractSocket::ConnectedState && (handed < m_count || socket.bytesToWrite() > 0)) {
            feed();
            idleWaits = socket.waitForBytesWritten(500) ? 0 : idleWaits + 1;
            if (idleWaits == 4)
                break;
        }
        socket.setReadBufferSize(0);
        QByteArray tail;
        const QByteArray status = "HTTP/1.1 200 ";
        while (socket.state() == QAbstractSocket::ConnectedState && m_answers < m_count) {
            feed();
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000) && socket.bytesToWrite() == 0)
                break;
            const QByteArray bytes = tail + socket.readAll();
            for (qsizetype at = bytes.indexOf(status); at >= 0; at = bytes.indexOf(status, at + 1))
                ++m_answers;
            tail = bytes.right(status.size() - 1);
            socket.waitForBytesWritten(0);
        }
    }

private:
    quint16 m_port;
    int m_count;
    std::binary_semaphore m_serverReady{0};
    // Written by the client's thread, read after it has finished.
    int m_answers = 0;
};

TEST_F(ConnectionLimitsTest, AClientThatDoesNotReadItsAnswersIsNotReadEither)
{
    HttpLimits limits;
    limits.maxUnsentBytes = 16 * 1024;
    limits.receiveBufferBytes = 16 * 1024;
    ApiServer &server = startServer(std::nullopt, nullptr, limits);
    // Each request is about 50 bytes and its answer some 250: all answers together are far
    // more than the system buffers for the connection, the rest waits in the server.
    constexpr int Count = 6000;
    PipeliningClient client(server.port(), Count);
    QEventLoop loop;
    QObject::connect(&client, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    client.start();
    QPointer<QTcpSocket> accepted;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto sockets = server.findChildren<QTcpSocket *>();
        accepted = sockets.isEmpty() ? nullptr : sockets.first();
        return !accepted.isNull();
    }, 10000));
    accepted->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    // What the server holds of unsent answers, looked at on every turn of its event loop.
    qint64 mostUnsent = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &sample, [&] {
        if (accepted)
            mostUnsent = std::max(mostUnsent, accepted->bytesToWrite());
    });
    sample.start(0);
    client.serverReady();
    loop.exec();
    client.wait();
    // A turn writes at most the answers of one read's requests beyond the bound.
    EXPECT_LT(mostUnsent, limits.maxUnsentBytes + 64 * 1024);
    // Once the client reads, the server goes on: every request is answered.
    EXPECT_EQ(client.answers(), Count);
    expectStillServing();
}

} // namespace
