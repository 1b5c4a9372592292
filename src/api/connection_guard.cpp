#include "api/connection_guard.h"

#include "foundation/platform/socket_peek.h"
#include "foundation/platform/socket_shutdown.h"
#include "api/body_budget.h"
#include "api/connection_turns.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <numeric>

namespace {

/// The buffer for looking at arrived bytes is kept up to this size between reads.
constexpr qsizetype MaxKeptScratch = 8 * 1024 * 1024;

const QByteArray Continue = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");

QByteArray reply(int status, const QByteArray &reason, const QByteArray &headers)
{
    const QByteArray body = QByteArrayLiteral("{\"error\":\"") + reason + QByteArrayLiteral("\"}");
    return QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason
           + QByteArrayLiteral("\r\nContent-Type: application/json\r\nContent-Length: ")
           + QByteArray::number(body.size()) + QByteArrayLiteral("\r\n") + headers
           + QByteArrayLiteral("Connection: close\r\n\r\n") + body;
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, HttpLimits limits, std::shared_ptr<BodyBudget> budget)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
    , m_budget(std::move(budget))
    , m_framing(m_limits)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(m_limits.idleTimeout);
    connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    m_header.setSingleShot(true);
    m_header.setInterval(m_limits.headerTimeout);
    connect(&m_header, &QTimer::timeout, m_socket, &QTcpSocket::abort);
    m_bodyStall.setSingleShot(true);
    m_bodyStall.setInterval(m_limits.bodyStallTimeout);
    connect(&m_bodyStall, &QTimer::timeout, this, [this] { _refuse(408, QByteArrayLiteral("Request Timeout")); });
    m_idleSince.start();
    m_lastArrival.start();
    m_socket->installEventFilter(this);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::_watchUnsent);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { m_answering = !m_unanswered.empty(); });
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::_onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ConnectionGuard::_releaseAll);
    connect(&ConnectionTurns::of(m_socket), &ConnectionTurns::answered, this, &ConnectionGuard::_onAnswered);
    _updateTimers();
}

ConnectionGuard::~ConnectionGuard()
{
    _releaseAll();
}

void ConnectionGuard::followReader()
{
    // Connected after the HTTP module, so called after each of its turns.
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::_afterRead);
}

bool ConnectionGuard::isIdle() const
{
    return !m_refused && m_framing.isBetweenRequests() && m_unanswered.empty() && !m_closes
           && ConnectionTurns::of(m_socket).allAnswered();
}

bool ConnectionGuard::isReceiving() const
{
    return !m_refused && !m_closing && !m_framing.isBetweenRequests();
}

void ConnectionGuard::yieldStalled()
{
    if (isReceiving())
        _refuse(408, QByteArrayLiteral("Request Timeout"));
}

bool ConnectionGuard::eventFilter(QObject *watched, QEvent *event)
{
    // The HTTP module asks for its next turn on a connection by a queued readyRead, which
    // arrives as a meta call on the socket. While paused it is held back here and asked
    // for again on resuming; the module's sockets get no other queued calls.
    if (watched == m_socket && m_paused && event->type() == QEvent::MetaCall) {
        m_readOwed = true;
        return true;
    }
    // Windows tells the end of the peer's stream as SockClose, elsewhere it is a SockAct.
    if (watched == m_readNotifier && (event->type() == QEvent::SockAct || event->type() == QEvent::SockClose)
        && _holdForOwedAnswers())
        return true;
    return QObject::eventFilter(watched, event);
}

void ConnectionGuard::_watchReadNotifier()
{
    if (m_readNotifier)
        return;
    // The socket's own notifier, a child of its socket engine.
    for (QSocketNotifier *notifier : m_socket->findChildren<QSocketNotifier *>()) {
        if (notifier->type() == QSocketNotifier::Read) {
            m_readNotifier = notifier;
            notifier->installEventFilter(this);
            return;
        }
    }
}

bool ConnectionGuard::_holdForOwedAnswers()
{
    if (!m_peerEnded) {
        // Only while the answers have not begun: a client that goes while one is being written
        // has hung up, and the connection goes at once, as before.
        if (m_unanswered.empty() || m_refused || m_closing || m_answering
            || m_socket->bytesToWrite() > 0 || !SocketPeek::atEnd(m_socket->socketDescriptor()))
            return false;
        m_peerEnded = true;
        m_unanswered.back().closes = true;
    }
    // Enabled again by the socket whenever its buffer has been read; each time it is
    // switched off, so an end that stays readable does not wake the event loop over and over.
    m_readNotifier->setEnabled(false);
    return true;
}

void ConnectionGuard::_onReadyRead()
{
    // Only looked at: the HTTP module reads the same bytes right after this. The bytes it
    // left unread on its last turn were scanned then; a turn without new bytes is one of
    // the module's own, for the next pipelined request.
    _watchReadNotifier();
    const qint64 available = m_socket->bytesAvailable();
    const qint64 fresh = std::max<qint64>(0, available - m_seen);
    m_seen = available;
    m_arrived += fresh;
    if (m_refused)
        return; // the module still reads the requests before the refused one
    if (fresh > 0 && !_follow(fresh, available))
        return;
    if (fresh > 0) {
        m_lastArrival.start();
        // Restarted by every byte of a body, so only a body that stops arriving runs out.
        if (m_framing.isInBody())
            m_bodyStall.start();
        else
            m_bodyStall.stop();
    }
    // Looked at once the HTTP module has read the same bytes: a request among them has then
    // taken its turn, so the connection does not count as idle while it is being answered.
    QMetaObject::invokeMethod(this, &ConnectionGuard::_updateTimers, Qt::QueuedConnection);
}

void ConnectionGuard::_afterRead()
{
    // The module reads from the front, and nothing arrives during its turn.
    m_seen = std::min(m_seen, m_socket->bytesAvailable());
    if (m_stopAt >= 0 && _readerPosition() >= m_stopAt) {
        _stopReading();
        return;
    }
    if (m_closeAt >= 0 && !m_closing && _readerPosition() >= m_closeAt) {
        _stopAfterClosingRequest();
        return;
    }
    _watchUnsent();
    // The module reads each request within a transaction, which keeps every byte of it in
    // the socket's buffer until the request is complete (so that a WebSocket upgrade could
    // read the request again): past the header block, a second copy of the body. Ended here,
    // it lets those bytes go.
    if (!m_refused && m_framing.isInBody() && _readerPosition() >= m_bodyStart)
        _endReaderTransaction();
}

bool ConnectionGuard::_follow(qint64 fresh, qint64 available)
{
    // Most bytes of a large body need no look; copying them would only cost time.
    const qint64 unseen = std::min(fresh, m_framing.bodyBytesAhead());
    if (unseen > 0 && !_handle(m_framing.skipBody(unseen)))
        return false;
    fresh -= unseen;
    if (fresh == 0)
        return true;
    // Looked at through one buffer kept for all connections (they share the event loop's
    // thread): a fresh buffer of this size for every read would cost more than the copy.
    thread_local QByteArray bytes;
    if (bytes.size() < available)
        bytes.resize(available);
    const qint64 peeked = m_socket->peek(bytes.data(), available);
    const qint64 from = std::max<qint64>(0, peeked - fresh);
    const bool followed = _handle(m_framing.feed(QByteArrayView(bytes.constData() + from, peeked - from)));
    if (bytes.size() > MaxKeptScratch)
        bytes = QByteArray();
    return followed;
}

bool ConnectionGuard::_handle(const std::vector<RequestFraming::Event> &events)
{
    using Kind = RequestFraming::Event::Kind;
    for (const RequestFraming::Event &event : events) {
        switch (event.kind) {
        case Kind::RequestBegins:
            _requestBegins(event.at);
            break;
        case Kind::HeadComplete:
            _headComplete(event.head, event.at);
            break;
        case Kind::BodyExpected:
            if (!_takeBody(event.bytes))
                return false;
            if (std::exchange(m_continueOwed, false))
                m_socket->write(Continue);
            break;
        case Kind::RequestComplete:
            _requestComplete();
            break;
        case Kind::Unframed:
            // Not ours to judge: the HTTP module answers a malformed body itself.
            break;
        case Kind::Refused:
            _refuse(event.status, event.reason);
            return false;
        }
    }
    return true;
}

void ConnectionGuard::_headComplete(const RequestHead &head, qint64 bodyStart)
{
    m_bodyStart = bodyStart;
    m_closes = head.closesAfterAnswer;
    // The module may read up to the end of such a request, known here unless it is chunked.
    if (m_closes && !head.chunked)
        m_closeAt = m_bodyStart + head.contentLength;
    // The client sends the body only after "100 Continue" (or after a wait of its own). With
    // answers still owed on the connection it would come before them, so the client waits
    // then. A body of a given length is asked for once its budget is taken, a chunked one at
    // once: each chunk takes its budget as its size line arrives.
    m_continueOwed = head.expectsContinue && m_unanswered.empty() && ConnectionTurns::of(m_socket).allAnswered();
    if (head.chunked && std::exchange(m_continueOwed, false))
        m_socket->write(Continue);
}

bool ConnectionGuard::_takeBody(qint64 bytes)
{
    if (m_budget->take(bytes)) {
        m_receiving += bytes;
        return true;
    }
    _refuse(503, QByteArrayLiteral("Service Unavailable"),
            QByteArrayLiteral("Retry-After: ") + QByteArray::number(qint64(m_limits.retryAfter.count()))
                + QByteArrayLiteral("\r\n"));
    return false;
}

void ConnectionGuard::_requestBegins(qint64 at)
{
    m_requestStart = at;
    // The HTTP module drops the previous request, body and all, when it starts on this one.
    m_budget->giveBack(std::exchange(m_kept, 0));
}

void ConnectionGuard::_requestComplete()
{
    m_unanswered.push_back({std::exchange(m_receiving, 0), std::exchange(m_closes, false)});
    m_bodyStall.stop();
    m_continueOwed = false;
}

void ConnectionGuard::_onAnswered()
{
    m_answering = false;
    bool closes = false;
    if (!m_unanswered.empty()) {
        const Unanswered answered = m_unanswered.front();
        m_unanswered.pop_front();
        closes = answered.closes;
        // The handler is done with the body, but the HTTP module keeps the connection's last
        // request until the next one begins.
        const bool lastRequest = m_unanswered.empty() && m_framing.isBetweenRequests();
        m_budget->giveBack(lastRequest ? std::exchange(m_kept, answered.budget) : answered.budget);
    }
    if (closes && !m_refused) {
        // What follows is not read; the socket closes once the answer is out.
        _stopAfterClosingRequest();
        m_socket->disconnectFromHost();
        return;
    }
    if (m_refused) {
        if (m_stopAt < 0 && !m_refusal.isEmpty() && ConnectionTurns::of(m_socket).allAnswered())
            _sendRefusal();
        return;
    }
    _updateTimers();
}

void ConnectionGuard::_refuse(int status, const QByteArray &reason, const QByteArray &headers)
{
    m_refused = true;
    m_framing.stop();
    m_continueOwed = false;
    m_idle.stop();
    m_header.stop();
    m_bodyStall.stop();
    // The module still reads the requests before the refused one.
    if (std::exchange(m_paused, false) && std::exchange(m_readOwed, false))
        _askForTurn();
    m_budget->giveBack(std::exchange(m_receiving, 0));
    m_refusal = reply(status, reason, headers);
    m_stopAt = m_requestStart;
    if (_readerPosition() >= m_stopAt) {
        _stopReading();
        return;
    }
    // Complete requests before the refused one arrived with it: the module reads them first,
    // one per turn, and reading stops when it comes to the refused one. Should it not get
    // there, the connection is dropped.
    QTimer::singleShot(m_limits.lingerTimeout, this, [this] {
        if (m_stopAt >= 0)
            m_socket->abort();
    });
}

qint64 ConnectionGuard::_readerPosition() const
{
    return m_arrived - m_socket->bytesAvailable();
}

void ConnectionGuard::_askForTurn()
{
    // As the module asks for its own next turn: it reads on this, the guard finds no new
    // bytes in it.
    QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}

void ConnectionGuard::_endReaderTransaction()
{
    // The module begins a new one on its next turn and keeps its own place in the request.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
}

void ConnectionGuard::_stopReading()
{
    m_stopAt = -1;
    // Nothing more of this connection is read, neither by the HTTP module nor here: what has
    // arrived is dropped, and the socket takes at most one more byte from the system, so a
    // client that goes on sending is held back by TCP instead of filling memory. The module
    // reads within a transaction, which keeps everything it read buffered until it ends.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    _endReaderTransaction();
    m_socket->skip(m_socket->bytesAvailable());
    m_socket->setReadBufferSize(1);
    // Answers owed to earlier requests on the connection go out first.
    if (ConnectionTurns::of(m_socket).allAnswered())
        _sendRefusal();
}

void ConnectionGuard::_sendRefusal()
{
    m_socket->write(std::exchange(m_refusal, QByteArray()));
    // Once the answer is out, only the sending side ends: the client reads the answer and
    // the end of the stream, then hangs up, or the linger time ends the connection.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            SocketShutdown::sendSide(m_socket->socketDescriptor());
    });
    QTimer::singleShot(m_limits.lingerTimeout, m_socket, &QTcpSocket::abort);
}

void ConnectionGuard::_releaseAll()
{
    const qint64 held = std::accumulate(m_unanswered.begin(), m_unanswered.end(), m_receiving + m_kept,
                                        [](qint64 sum, const Unanswered &request) { return sum + request.budget; });
    m_unanswered.clear();
    m_receiving = 0;
    m_kept = 0;
    m_budget->giveBack(held);
}

void ConnectionGuard::_updateTimers()
{
    if (m_refused)
        return;
    const bool betweenRequests = m_framing.isBetweenRequests();
    if (betweenRequests)
        m_header.stop();
    else if (m_framing.isInHead() && !m_header.isActive())
        m_header.start();
    else if (m_framing.isInBody())
        m_header.stop();

    if (betweenRequests && ConnectionTurns::of(m_socket).allAnswered()) {
        // Counted from the last request or answer, not from the first time it was idle.
        m_idle.start();
        m_idleSince.start();
    } else {
        m_idle.stop();
    }
}

void ConnectionGuard::_watchUnsent()
{
    if (m_refused || m_closing)
        return;
    const qint64 unsent = m_socket->bytesToWrite();
    if (!m_paused && unsent > m_limits.maxUnsentBytes) {
        // The system takes no more of the connection's bytes than its read buffer holds, so
        // a client that goes on sending is held back by TCP meanwhile.
        m_paused = true;
        m_readBufferSize = m_socket->readBufferSize();
        m_socket->setReadBufferSize(1);
    } else if (m_paused && unsent <= m_limits.maxUnsentBytes / 2) {
        m_paused = false;
        m_socket->setReadBufferSize(m_readBufferSize);
        if (std::exchange(m_readOwed, false) || m_socket->bytesAvailable() > 0)
            _askForTurn();
    }
}

void ConnectionGuard::_stopAfterClosingRequest()
{
    if (m_closing)
        return;
    m_closing = true;
    m_paused = false;
    m_idle.stop();
    m_header.stop();
    m_bodyStall.stop();
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    _endReaderTransaction();
    m_socket->skip(m_socket->bytesAvailable());
    m_socket->setReadBufferSize(1);
}
