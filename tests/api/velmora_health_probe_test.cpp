/*
 * Points VelmoraHealthProbe at local servers and checks when it recognises the program behind a
 * port. Canned responses cover answers that differ in status code, body or protocol; a closed port
 * and a mute server cover the cases without an answer, where the probe must yield false.
 */
#include "api/velmora_health_probe.h"

#include "support/canned_http_server.h"
#include "support/task_runner.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using testing_support::CannedHttpServer;
using testing_support::httpResponse;
using testing_support::runTask;
using namespace std::chrono_literals;

const QByteArray VelmoraHealth = R"({"status":"ok","version":"1.2.0","timestamp":"2026-12-19T08:00:00.000Z"})";

TEST(VelmoraHealthProbeTest, OnlyVelmorasHealthAnswerCounts)
{
    struct Case
    {
        const char *name;
        QByteArray response;
        bool velmora;
    };
    // The second row lacks version and timestamp, the sixth has all three fields but another
    // status, and the fifth differs from the first only in its code 503, so a probe that looked at
    // just one of these would fail.
    const Case cases[] = {
        {"Velmora", httpResponse(200, VelmoraHealth), true},
        {"another program's JSON", httpResponse(200, R"({"status":"ok"})"), false},
        {"a web page", httpResponse(200, "<html><body>ok</body></html>"), false},
        {"not found", httpResponse(404, R"({"error":"not found"})"), false},
        {"Velmora's body with an error status", httpResponse(503, VelmoraHealth), false},
        {"a status that is not ok", httpResponse(200, R"({"status":"starting","version":"1","timestamp":"t"})"), false},
        {"no HTTP at all", "SSH-2.0-OpenSSH_9.2\r\n", false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CannedHttpServer server(testCase.response);
        EXPECT_EQ(runTask(VelmoraHealthProbe::answersOn(server.port(), 5s)), testCase.velmora);
        // The probe asked (the network layer retries a request whose answer was no HTTP).
        EXPECT_GE(server.requests, 1);
    }
}

TEST(VelmoraHealthProbeTest, APortWithoutAnAnswerIsNoVelmora)
{
    // Refused: nothing listens any more.
    quint16 closedPort = 0;
    {
        CannedHttpServer server(httpResponse(200, VelmoraHealth));
        // The number is kept past the close, which gives a port that was in use a moment ago and
        // now has no listener.
        closedPort = server.port();
        server.close();
    }
    EXPECT_FALSE(runTask(VelmoraHealthProbe::answersOn(closedPort, 5s)));

    // Accepted, but never answered: the probe gives up after its wait.
    QTcpServer silent;
    // The operating system completes the TCP connection for a listening socket, so the probe can
    // connect and then waits; nothing here reads or writes. The short wait of 100 ms keeps the
    // test quick.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    EXPECT_FALSE(runTask(VelmoraHealthProbe::answersOn(silent.serverPort(), 100ms)));
}

} // namespace
