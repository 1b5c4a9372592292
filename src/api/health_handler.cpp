/*
 * Builds the health reply as a coroutine that reads the clock on each request, while the version
 * is fixed when the route handler is made.
 */
#include "api/health_handler.h"

#include "api/ordered_json.h"

namespace {

QCoro::Task<ApiReply> healthReply(QString version)
{
    co_return ApiReply::json(200, OrderedJson::object()
                                      .insert(QStringLiteral("status"), QStringLiteral("ok"))
                                      .insert(QStringLiteral("version"), version)
                                      .insert(QStringLiteral("timestamp"),
                                              isoUtcTimestamp(QDateTime::currentDateTimeUtc()))
                                      .toJson());
}

} // namespace

RouteHandler healthHandler(QString version)
{
    return [version](ApiRequest, QStringList) { return healthReply(version); };
}

QString isoUtcTimestamp(const QDateTime &time)
{
    // The pattern writes no zone, so the time is converted first and the Z appended: 14:00 at
    // +02:00 ends in T12:00:00.000Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}
