#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

class QHttpServerRequest;
class QTcpSocket;

/// What a handler needs of a request, copied out of the server's request object: that
/// object belongs to the connection and is reused for the connection's next request.
struct ApiRequest
{
    /// Upper case ("GET", "POST").
    QString method;
    /// The URL's decoded path with its leading "/", without query.
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peerAddress;

    /// The value of the header, its name matched regardless of case.
    std::optional<QByteArray> header(const QByteArray &name) const;

    static ApiRequest from(const QHttpServerRequest &request, const QTcpSocket *socket);
};
