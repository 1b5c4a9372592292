#pragma once

#include "api/api_reply.h"
#include "api/api_request.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Answers one request; `params` holds the path parameters in the order of the pattern.
using RouteHandler = std::function<QCoro::Task<ApiReply>(ApiRequest request, QStringList params)>;

/// The route table, tried in the order the routes were added. In a pattern, a segment
/// "<name>" matches exactly one non-empty path segment.
class ApiRouter
{
public:
    struct Match
    {
        RouteHandler handler;
        QStringList params;
    };

    void add(QString method, QString pattern, RouteHandler handler);
    /// The first route with this method whose pattern matches the path.
    std::optional<Match> match(const QString &method, const QString &path) const;

    /// The answer when no route matches (a wrong method on a known path included).
    static ApiReply notFound();

private:
    struct Route
    {
        QString method;
        QStringList segments;
        RouteHandler handler;
    };

    QList<Route> m_routes;
};
