/*
 * Measures the latency of one request at a time over a reused socket. A tick writes a request and
 * starts the clock, unless m_waiting shows that an answer is still due. _onReadyRead ends the wait
 * once the answer is complete; _fail ends it by dropping the socket, which the next tick replaces.
 * Timer and socket are created in begin and _tick, so they belong to the thread that runs these.
 */
#include "health_probe.h"

#include "server_stand.h"

HealthProbe::HealthProbe(quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
}

void HealthProbe::begin()
{
    m_ticks = new QTimer(this);
    m_ticks->setTimerType(Qt::PreciseTimer);
    m_ticks->setInterval(IntervalMs);
    connect(m_ticks, &QTimer::timeout, this, &HealthProbe::_tick);
    m_ticks->start();
    _tick();
}

void HealthProbe::end()
{
    m_ticks->stop();
    if (m_socket) {
        // Cut off first, or the disconnected signal from abort would call _fail and count a
        // failure for a planned close.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void HealthProbe::_tick()
{
    if (m_waiting) {
        ++m_figures.skippedTicks;
        if (m_sent.elapsed() >= GiveUpMs)
            _fail();
        return;
    }
    if (!m_socket) {
        m_socket = new QTcpSocket(this);
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(m_socket, &QTcpSocket::readyRead, this, &HealthProbe::_onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &HealthProbe::_fail);
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }
    m_received.clear();
    m_waiting = true;
    m_sent.start();
    // Written before the connection is up is fine: QTcpSocket sends it once connected.
    m_socket->write("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
                    + "\r\nX-API-Key: " + ServerStand::ApiKey + "\r\n\r\n");
}

void HealthProbe::_onReadyRead()
{
    m_received += m_socket->readAll();
    if (!m_waiting)
        return;
    const qsizetype headerEnd = m_received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    qint64 length = 0;
    for (const QByteArray &line : m_received.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // An answer may come in pieces: with headerEnd 120 and length 15 it is complete at 139 bytes.
    if (m_received.size() < headerEnd + 4 + length)
        return;
    const double ms = double(m_sent.nsecsElapsed()) / 1e6;
    const bool ok = m_received.startsWith("HTTP/1.1 200 ");
    m_received.remove(0, headerEnd + 4 + length);
    m_waiting = false;
    if (ok)
        m_figures.latenciesMs.push_back(ms);
    else
        ++m_figures.failures;
}

void HealthProbe::_fail()
{
    ++m_figures.failures;
    m_waiting = false;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        // _fail can run from this socket's own disconnected signal, so the deletion waits for the
        // event loop.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}
