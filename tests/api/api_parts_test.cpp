/*
 * Checks the building blocks of the HTTP API as plain objects, with no server or socket involved.
 * The JSON builder and the router are used directly, and requests for the middleware are filled in
 * by hand. Most tests walk a table of inputs with the expected verdict, and many rows differ from
 * an accepted one in a single detail, so a matching rule that became looser or stricter shows up
 * in a particular row.
 */
#include "api/api_key_middleware.h"
#include "api/host_check_middleware.h"
#include "api/api_router.h"
#include "api/ordered_json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

TEST(OrderedJsonTest, KeepsKeyOrderAndEscapesLikeQJsonDocument)
{
    // Keys are inserted out of alphabetical order on purpose: QJsonObject would sort them as
    // alpha, empty, list, mid, zeta, while this builder must keep the order of insertion. The
    // first value mixes characters that need escaping (quote, backslash, newline) with two that
    // must stay as they are (the umlaut and the slash).
    const QByteArray text = OrderedJson::object()
                                .insert(QStringLiteral("zeta"), QStringLiteral("a\"b\\c\n\u00e4</"))
                                .insert(QStringLiteral("alpha"), 42)
                                .insert(QStringLiteral("mid"), OrderedJson::orNull(std::nullopt))
                                .insert(QStringLiteral("list"), OrderedJson::array().append(true).append(1.5))
                                .insert(QStringLiteral("empty"), OrderedJson::object())
                                .toJson();
    EXPECT_EQ(QString::fromUtf8(text),
              QStringLiteral("{\"zeta\":\"a\\\"b\\\\c\\n\u00e4</\",\"alpha\":42,\"mid\":null,"
                             "\"list\":[true,1.5],\"empty\":{}}"));
    EXPECT_EQ(OrderedJson::array().toJson(), "[]");
    // A bare string is encoded here without an enclosing object or array, which QJsonDocument does
    // not offer.
    EXPECT_EQ(OrderedJson::encode(OrderedJson::orNull(QStringLiteral("x"))), "\"x\"");
}

TEST(ApiRouterTest, MatchesInOrderWithOneSegmentParameters)
{
    ApiRouter router;
    // The id goes to the inner coroutine as a parameter because parameters are copied into the
    // coroutine frame. A captured id would live in the temporary lambda object, which is gone
    // before a suspended coroutine resumes.
    auto named = [](int id) {
        return [id](ApiRequest, QStringList) -> QCoro::Task<ApiReply> {
            return [](int value) -> QCoro::Task<ApiReply> { co_return ApiReply::text(200, QByteArray::number(value)); }(id);
        };
    };
    // Routes are registered with the fixed path first. The handlers are only stored; this test
    // looks at whether a route matches and which parameters it yields.
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/ready"), named(1));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/info"), named(2));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/images/<mmoUuid>"), named(3));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/images"), named(4));
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/orders/<uuid>/ack"), named(5));

    struct Case
    {
        const char *method;
        const char *path;
        bool matches;
        QStringList params;
    };
    // Parameters come back in path order: /api/v1/orders/abc/images/m1 gives abc, then m1. The
    // failing rows cover a path known only for the other method, a value spread over two segments,
    // an empty segment, and a trailing slash, which makes a different path.
    const QList<Case> cases = {
        {"GET", "/api/v1/orders/ready", true, {}},
        {"GET", "/api/v1/orders/abc/info", true, {QStringLiteral("abc")}},
        {"GET", "/api/v1/orders/abc/images/m1", true, {QStringLiteral("abc"), QStringLiteral("m1")}},
        {"GET", "/api/v1/orders/abc/images", true, {QStringLiteral("abc")}},
        {"POST", "/api/v1/orders/abc/ack", true, {QStringLiteral("abc")}},
        {"GET", "/api/v1/orders/abc/ack", false, {}},
        {"GET", "/api/v1/orders/a/b/info", false, {}},
        {"GET", "/api/v1/orders//info", false, {}},
        {"GET", "/api/v1/orders/abc/images/", false, {}},
        {"GET", "/api/v1/orders/ready/", false, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        const auto match = router.match(QString::fromLatin1(testCase.method), QString::fromLatin1(testCase.path));
        // Stops at a wrong verdict, since the parameters can be compared only when there is a
        // match.
        ASSERT_EQ(match.has_value(), testCase.matches);
        if (match) {
            EXPECT_EQ(match->params, testCase.params);
        }
    }
    // "ready" is tried before "<uuid>/..." and a parameter never spans a slash.
    EXPECT_TRUE(router.match(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/ready"))->params.isEmpty());
    const ApiReply notFound = ApiRouter::notFound();
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "Route not found");
}

TEST(ApiKeyMiddlewareTest, PublicPaths)
{
    // Public paths are compared whole. A path that merely ends in /health, continues after it as
    // in /api/v1/healthy, or adds a trailing slash still needs the key.
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("/"), true},
        {QStringLiteral("/status"), true},
        {QStringLiteral("/health"), false},
        {QStringLiteral("/api/v1/orders/some-order/health"), false},
        {QStringLiteral("/api/v1/orders/some-order/images/health"), false},
        {QStringLiteral("/api/v1/health"), true},
        {QStringLiteral("/status/"), false},
        {QStringLiteral("/api/v1/health/"), false},
        {QStringLiteral("/api/v1/healthy"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("/api/v1/systems"), false},
    };
    for (const auto &[path, expected] : cases) {
        EXPECT_EQ(ApiKeyMiddleware::isPublic(path), expected) << path.toStdString();
    }
}

TEST(ApiKeyMiddlewareTest, KeysEqualOnlyWhenIdentical)
{
    struct Case
    {
        QByteArray given;
        QByteArray expected;
        bool equal;
    };
    // Besides case and content, the rows vary the length in both directions, so neither key may
    // pass as a prefix of the other. The last one holds three bytes with a NUL in the middle: a
    // comparison that stops at the NUL would see just "a" and call the two equal.
    const QList<Case> cases = {
        {"abc", "abc", true},  {"abc", "ABC", false}, {"abc", "abcd", false}, {"abcd", "abc", false},
        {"", "abc", false},    {"abc", "", false},    {"abd", "abc", false},  {QByteArray("a\0c", 3), "a", false},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(ApiKeyMiddleware::keysEqual(testCase.given, testCase.expected), testCase.equal)
            << testCase.given.toStdString() << " vs " << testCase.expected.toStdString();
    }
}

TEST(ApiKeyMiddlewareTest, LocalRequestNeedsLoopbackPeerHostAndOrigin)
{
    struct Case
    {
        const char *peer;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool local;
    };
    const QList<Case> cases = {
        {"127.0.0.1", {{"Host", "127.0.0.1:19812"}}, true},
        {"127.0.0.1", {{"host", "localhost"}}, true},
        {"127.0.0.1", {{"Host", "LOCALHOST:19812"}}, true},
        {"127.0.0.1", {{"Host", "[::1]:19812"}}, true},
        {"127.0.0.1", {{"Host", "127.8.9.10"}}, true},
        {"192.168.1.20", {{"Host", "127.0.0.1:19812"}}, false},
        {"127.0.0.1", {}, false},
        {"127.0.0.1", {{"Host", "evil.example"}}, false},
        {"127.0.0.1", {{"Host", "localhost.evil.example"}}, false},
        {"127.0.0.1", {{"Host", "192.168.1.2:19812"}}, false},
        {"127.0.0.1", {{"Host", "localhost"}, {"Origin", "http://127.0.0.1:8080"}}, true},
        {"127.0.0.1", {{"Host", "localhost"}, {"Origin", "https://localhost"}}, true},
        {"127.0.0.1", {{"Host", "localhost"}, {"Origin", "http://evil.example"}}, false},
        {"127.0.0.1", {{"Host", "localhost"}, {"Origin", "null"}}, false},
        {"127.0.0.1", {{"Host", "localhost"}, {"Origin", "file://"}}, false},
    };
    for (const Case &testCase : cases) {
        ApiRequest request;
        request.method = QStringLiteral("GET");
        request.path = QStringLiteral("/api/v1/systems");
        request.peerAddress = QHostAddress(QString::fromLatin1(testCase.peer));
        request.headers = testCase.headers;
        // On failure the message shows the peer and the last header, which is the Origin in rows
        // that have one.
        EXPECT_EQ(ApiKeyMiddleware::isLocalRequest(request), testCase.local)
            << testCase.peer << " " << (testCase.headers.isEmpty() ? "" : testCase.headers.last().second.toStdString());
    }
}

TEST(HostCheckMiddlewareTest, AcceptsAddressesLocalhostAndThisMachinesNames)
{
    // The configured names differ in case from some of the table's hosts, so WS1 must also accept
    // ws1.
    const HostCheckMiddleware check(nullptr, {QStringLiteral("WS1"), QStringLiteral("ws1.praxis.local")});
    struct Case
    {
        QByteArray host;
        bool accepted;
    };
    // Any literal IP address passes, even one of another machine, since only names can be pointed
    // at this machine by a foreign DNS entry. Names must match in full: ws10 and ws1.evil.example
    // both begin with an accepted name and are refused. An IPv6 address needs its brackets, with
    // nothing but a port after them.
    const QList<Case> cases = {
        {"127.0.0.1", true},
        {"127.0.0.1:19812", true},
        {"192.168.1.20:19812", true},
        {"[::1]:19812", true},
        {"[fe80::1]", true},
        {"localhost", true},
        {"LocalHost:19812", true},
        {"localhost.", true},
        {"ws1", true},
        {"WS1:19812", true},
        {"ws1.praxis.local:19812", true},
        {"", false},
        {":19812", false},
        {"evil.example", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.nip.io", false},
        {"ws1.evil.example", false},
        {"ws10", false},
        {"[::1", false},
        {"[::1]x", false},
        {"::1", false},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(check.acceptsHost(testCase.host), testCase.accepted) << testCase.host.toStdString();
}
