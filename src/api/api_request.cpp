/*
 * Fills an ApiRequest from the server's request object in one pass and looks up headers in that
 * copy. The method becomes the text that ApiRouter compares with its routes.
 */
#include "api/api_request.h"

#include <QHttpServerRequest>
#include <QTcpSocket>

namespace {

QString methodText(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    // No route is added under this text, so the router finds no match for it.
    default: return QStringLiteral("UNKNOWN");
    }
}

} // namespace

std::optional<QByteArray> ApiRequest::header(const QByteArray &name) const
{
    // If the list holds a name twice, the first value wins. A header with an empty value yields an
    // empty array, which differs from the nullopt of a missing one.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ApiRequest ApiRequest::from(const QHttpServerRequest &request, const QTcpSocket *socket)
{
    ApiRequest copy;
    copy.method = methodText(request.method());
    copy.path = request.url().path();
    copy.query = request.query();
    copy.headers = request.headers();
    copy.body = request.body();
    // ApiKeyMiddleware::isLocalRequest judges the client by this field; without a socket the
    // request's own remote address fills it.
    copy.peerAddress = socket ? socket->peerAddress() : request.remoteAddress();
    return copy;
}
