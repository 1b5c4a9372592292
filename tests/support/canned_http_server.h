#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace testing_support {

/// Answers every connection with one canned HTTP response once the request has arrived.
class CannedHttpServer
{
public:
    /// Listens on a port of the system's choice at `address`.
    explicit CannedHttpServer(QByteArray response, const QHostAddress &address = QHostAddress::LocalHost)
        : m_response(std::move(response))
    {
        EXPECT_TRUE(m_server.listen(address));
        m_port = m_server.serverPort();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(m_response);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_port)); }
    quint16 port() const { return m_port; }
    /// Stops listening: the address then refuses connections.
    void close() { m_server.close(); }

    int requests = 0;

private:
    QByteArray m_response;
    QTcpServer m_server;
    quint16 m_port = 0;
};

inline QByteArray httpResponse(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace testing_support
