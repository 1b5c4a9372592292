// The router's path matching, on the API's own route table.

#include "api/api_router.h"
#include "fuzz_check.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

struct Route
{
    const char *method;
    const char *pattern;
};

// The routes the API server adds, in its order.
constexpr Route apiRoutes[] = {
    {"GET", "/"},
    {"GET", "/status"},
    {"GET", "/api/v1/health"},
    {"GET", "/api/v1/systems"},
    {"POST", "/api/v1/orders"},
    {"GET", "/api/v1/orders/ready"},
    {"GET", "/api/v1/orders/<uuid>/info"},
    {"GET", "/api/v1/orders/<uuid>/mmos"},
    {"GET", "/api/v1/orders/<uuid>/images/<mmoUuid>"},
    {"GET", "/api/v1/orders/<uuid>/images"},
    {"POST", "/api/v1/orders/<uuid>/ack"},
};

const QString methods[] = {QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"),
                           QStringLiteral("DELETE")};

QCoro::Task<ApiReply> answer(int index)
{
    co_return ApiReply::text(200, QByteArray::number(index));
}

// A route's handler that knows its place in the table.
struct Tagged
{
    int index;

    QCoro::Task<ApiReply> operator()(ApiRequest, QStringList) const { return answer(index); }
};

bool isParameter(const QString &segment)
{
    return segment.size() > 2 && segment.startsWith(QLatin1Char('<')) && segment.endsWith(QLatin1Char('>'));
}

// The path a pattern stands for with these parameters; none when the count differs.
std::optional<QString> fill(const QString &pattern, const QStringList &params)
{
    QStringList segments = pattern.split(QLatin1Char('/'));
    qsizetype next = 0;
    for (QString &segment : segments) {
        if (!isParameter(segment))
            continue;
        if (next == params.size())
            return std::nullopt;
        segment = params.at(next++);
    }
    if (next != params.size())
        return std::nullopt;
    return segments.join(QLatin1Char('/'));
}

// Whether some non-empty path segments put in for the pattern's parameters give the path.
bool fits(const QString &pattern, const QString &path)
{
    const QStringList patternSegments = pattern.split(QLatin1Char('/'));
    const QStringList pathSegments = path.split(QLatin1Char('/'));
    if (patternSegments.size() != pathSegments.size())
        return false;
    QStringList params;
    for (qsizetype i = 0; i < patternSegments.size(); ++i) {
        if (!isParameter(patternSegments.at(i)))
            continue;
        if (pathSegments.at(i).isEmpty())
            return false;
        params.append(pathSegments.at(i));
    }
    return fill(pattern, params) == path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the method; the rest is the decoded path. A path of several
    // lines adds up to 16 of the lines before its last as extra routes behind the API's own.
    const QString &method = methods[data[0] % std::size(methods)];
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size) - 1)
            .split(QLatin1Char('\n'));
    QList<std::pair<QString, QString>> table;
    for (const Route &route : apiRoutes)
        table.append({QLatin1String(route.method), QLatin1String(route.pattern)});
    // A handful of extra routes is enough to mix with the API's own; thousands would only
    // make the oracle slow.
    for (qsizetype i = 0; i + 1 < lines.size() && i < 16; ++i)
        table.append({method, lines.at(i)});
    const QString &path = lines.last();

    ApiRouter router;
    for (qsizetype i = 0; i < table.size(); ++i)
        router.add(table.at(i).first, table.at(i).second, Tagged{static_cast<int>(i)});
    const std::optional<ApiRouter::Match> match = router.match(method, path);

    // The route found is the first in table order whose pattern the path fits, and the
    // parameters are what fits.
    qsizetype found = table.size();
    if (match) {
        const Tagged *tagged = match->handler.target<Tagged>();
        fuzzCheck(tagged != nullptr, "a match hands out a route's own handler");
        found = tagged->index;
        fuzzCheck(table.at(found).first == method, "a match has the request's method");
        fuzzCheck(std::none_of(match->params.cbegin(), match->params.cend(), [](const QString &p) { return p.isEmpty(); }),
                  "parameters are never empty");
        fuzzCheck(fill(table.at(found).second, match->params) == path,
                  "the parameters put into the pattern give the path");
    }
    for (qsizetype i = 0; i < found; ++i)
        fuzzCheck(table.at(i).first != method || !fits(table.at(i).second, path),
                  "no route before the one found (or any, when none is) fits the path");
    return 0;
}
