#pragma once

#include "foundation/platform/socket_shutdown.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTest>

#include <optional>

namespace api_testing {

/// One parsed HTTP answer.
struct HttpAnswer
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

/// A raw HTTP/1.1 client on 127.0.0.1, so tests control every header byte (Host, Origin,
/// header name case) and can hang up in the middle of a request.
class HttpTestClient
{
public:
    explicit HttpTestClient(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_connected = m_socket.waitForConnected(5000);
    }

    bool isConnected() const { return m_connected; }

    /// Sends the request; "Host: 127.0.0.1:<port>" is added unless `headers` names a Host.
    void send(const QByteArray &method, const QByteArray &path,
              const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {})
    {
        QByteArray text = method + ' ' + path + " HTTP/1.1\r\n";
        bool hasHost = false;
        for (const auto &[key, value] : headers) {
            hasHost = hasHost || key.compare("host", Qt::CaseInsensitive) == 0;
            text += key + ": " + value + "\r\n";
        }
        if (!hasHost)
            text += "Host: 127.0.0.1:" + QByteArray::number(m_socket.peerPort()) + "\r\n";
        if (!body.isEmpty() || method == "POST")
            text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        text += "\r\n" + body;
        m_socket.write(text);
        m_socket.flush();
    }

    /// Waits (processing events, at most `timeoutMs`) for one complete answer.
    std::optional<HttpAnswer> receive(int timeoutMs = 10000)
    {
        std::optional<HttpAnswer> answer;
        (void)QTest::qWaitFor([&] {
            m_buffer += m_socket.readAll();
            answer = _parse();
            return answer.has_value() || m_socket.state() != QAbstractSocket::ConnectedState;
        }, timeoutMs);
        if (!answer) {
            m_buffer += m_socket.readAll();
            answer = _parse();
        }
        return answer;
    }

    /// Waits until the first bytes of an answer have arrived, leaving them unread.
    bool waitForData(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_socket.bytesAvailable() > 0; }, timeoutMs);
    }

    void hangUp() { m_socket.abort(); }
    /// Ends the sending side only, as a client does that has said all it will say and waits
    /// for the answer.
    bool halfClose() { return SocketShutdown::sendSide(m_socket.socketDescriptor()); }

    /// Sends bytes as they are; false when the connection is gone.
    bool writeRaw(const QByteArray &bytes)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return false;
        m_socket.write(bytes);
        return m_socket.waitForBytesWritten(5000) || m_socket.bytesToWrite() == 0;
    }

    /// Waits (processing events) until the server has closed the connection.
    bool waitClosed(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] {
            m_buffer += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }

private:
    std::optional<HttpAnswer> _parse()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        HttpAnswer answer;
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        answer.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            answer.headers.append({key, value});
            if (key.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (m_buffer.size() < end + 4 + length)
            return std::nullopt;
        answer.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        return answer;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_connected = false;
};

/// Sends one request over a fresh connection and waits for its answer.
inline std::optional<HttpAnswer> fetch(quint16 port, const QByteArray &method, const QByteArray &path,
                                       const QList<QPair<QByteArray, QByteArray>> &headers = {},
                                       const QByteArray &body = {})
{
    HttpTestClient client(port);
    if (!client.isConnected())
        return std::nullopt;
    client.send(method, path, headers, body);
    return client.receive();
}

} // namespace api_testing
