/*
 * Finds the handler for a method and path by comparing them segment by segment with the patterns
 * added before.
 */
#include "api/api_router.h"

namespace {

bool isParameter(const QString &segment)
{
    // The size test leaves "<>" a literal segment.
    return segment.size() > 2 && segment.startsWith(QLatin1Char('<')) && segment.endsWith(QLatin1Char('>'));
}

} // namespace

void ApiRouter::add(QString method, QString pattern, RouteHandler handler)
{
    m_routes.append({std::move(method), pattern.split(QLatin1Char('/')), std::move(handler)});
}

std::optional<ApiRouter::Match> ApiRouter::match(const QString &method, const QString &path) const
{
    // Splitting keeps empty segments, so a trailing slash is a segment of its own.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const Route &route : m_routes) {
        // "/api/v1/orders/ready" has 5 segments, counting the empty one before the leading slash,
        // so it is not compared with the 6 of "/api/v1/orders/<uuid>/info".
        if (route.method != method || route.segments.size() != segments.size())
            continue;
        // Fresh for each route, so values from a failed attempt do not reach the Match.
        QStringList params;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (isParameter(route.segments[i])) {
                matches = !segments[i].isEmpty();
                params.append(segments[i]);
            } else {
                matches = route.segments[i] == segments[i];
            }
        }
        if (matches)
            return Match{route.handler, params};
    }
    return std::nullopt;
}

ApiReply ApiRouter::notFound()
{
    return ApiReply::text(404, QByteArrayLiteral("Route not found"));
}
