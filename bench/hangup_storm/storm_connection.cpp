/*
 * Sends one HTTP request to the loopback address and ends at whatever comes first: the planned
 * cut, an early answer, a close or error, or silence. Socket signals and both timers lead into
 * _hangUp(), where m_done lets only the first ending count. The object then emits finished and
 * schedules its own deletion, so it must be created with new and its pointer dropped once that
 * signal is handled.
 */
#include "storm_connection.h"

#include "server_stand.h"

#include <sys/socket.h>

namespace {

// Built once and shared by the connections; left() can supply no more than these 8 MiB, so a cut
// has to stay within them.
const QByteArray &filler()
{
    static const QByteArray bytes(8 * 1024 * 1024, 'a');
    return bytes;
}

} // namespace

StormConnection::StormConnection(quint16 port, Plan plan, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_plan(std::move(plan))
{
    connect(&m_socket, &QTcpSocket::connected, this, &StormConnection::_onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &StormConnection::_onReadyRead);
    connect(&m_socket, &QTcpSocket::bytesWritten, this, &StormConnection::_onBytesWritten);
    connect(&m_socket, &QTcpSocket::disconnected, this, &StormConnection::_onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &StormConnection::_onError);
    m_cutTimer.setSingleShot(true);
    connect(&m_cutTimer, &QTimer::timeout, this, [this] { _hangUp(Ending::AsPlanned); });
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(StallMs);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] { _hangUp(Ending::Stalled); });
    // Started before connecting, so a connection attempt that hangs also ends as Stalled.
    m_stallTimer.start();
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
}

QByteArray StormConnection::_request() const
{
    const QByteArray common = " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
                              + "\r\nX-API-Key: " + ServerStand::ApiKey + "\r\n";
    switch (m_plan.kind) {
    case Kind::PendingAnswer: {
        const QByteArray body = R"({"bvs":")" + QByteArray(ServerStand::SystemName) + R"(","patid":")"
                                + m_plan.patid.toUtf8()
                                + R"(","lastname":"Sturm","firstname":"Erika","birthday":"19800704","makemmos":1})";
        return "POST /api/v1/orders" + common + "Content-Type: application/json\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    case Kind::Download:
        return "GET /api/v1/orders/" + m_plan.orderKey.toUtf8() + "/images" + common + "\r\n";
    case Kind::PartialBody:
        return "POST /api/v1/orders" + common + "Content-Type: application/json\r\nContent-Length: "
               + QByteArray::number(m_plan.bodyLength) + "\r\n\r\n" + filler().left(m_plan.cut);
    }
    return {};
}

void StormConnection::_onConnected()
{
    m_connected = true;
    const QByteArray request = _request();
    // Counts headers and body together, so a partial body with a cut of 0 still ends once its
    // headers are written.
    m_toWrite = request.size();
    m_socket.write(request);
    if (m_plan.kind == Kind::PendingAnswer)
        m_cutTimer.start(static_cast<int>(m_plan.cut));
}

void StormConnection::_onReadyRead()
{
    m_stallTimer.start();
    // Read and dropped; only the count matters.
    m_read += m_socket.skip(m_socket.bytesAvailable());
    if (m_done)
        return;
    // m_read includes the response headers and grows by whole buffers: with a cut of 1000, a first
    // read of 16384 bytes hangs up at 16384.
    if (m_plan.kind == Kind::Download && m_read >= m_plan.cut)
        _hangUp(Ending::AsPlanned);
    else if (m_plan.kind != Kind::Download)
        _hangUp(Ending::AnsweredEarly);
}

void StormConnection::_onBytesWritten(qint64 bytes)
{
    m_stallTimer.start();
    m_written += bytes;
    // Everything handed to the kernel: the partial body is as far as it was meant to go.
    if (m_plan.kind == Kind::PartialBody && m_written >= m_toWrite)
        _hangUp(Ending::AsPlanned);
}

void StormConnection::_onDisconnected()
{
    _hangUp(Ending::ClosedByServer);
}

void StormConnection::_onError(QAbstractSocket::SocketError)
{
    _hangUp(m_connected ? Ending::ClosedByServer : Ending::ConnectFailed);
}

void StormConnection::_hangUp(Ending ending)
{
    if (m_done)
        return;
    m_done = true;
    m_cutTimer.stop();
    m_stallTimer.stop();
    // abort() below emits disconnected itself; cutting the signals first keeps that from coming
    // back here.
    m_socket.disconnect(this);
    // The option must be set while the descriptor is still open, hence before abort() closes it.
    if (m_plan.reset && m_socket.state() == QAbstractSocket::ConnectedState) {
        const linger noLinger{1, 0};
        ::setsockopt(static_cast<int>(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                     sizeof noLinger);
    }
    m_socket.abort();
    Q_EMIT finished(this, ending);
    // Deletion waits for the event loop because this usually runs inside a signal of the member
    // socket or a member timer.
    deleteLater();
}
