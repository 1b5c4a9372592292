#pragma once

#include "api/http_limits.h"
#include "api/request_framing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

class BodyBudget;
class QSocketNotifier;
class QTcpSocket;

/// Watches the bytes a client sends on one connection before the HTTP module reads them:
/// a RequestFraming follows the requests in them (header block, Content-Length or chunked
/// body, pipelined requests) and decides from the header block and the chunk sizes alone. A
/// request over a limit is refused with 431 or 413, one whose body would pass the body budget
/// shared by all connections with 503; after a refusal nothing more of the connection is read
/// (the client is held back by TCP), the answer is sent and the connection is closed. Each
/// body takes its share of the budget before it is let in and gives it back once its answer
/// is written and the HTTP module has let go of it, or when the connection ends. The guard
/// also closes a connection that sits idle (no request in progress and every answer written,
/// for the idle time since the last of them), drops one whose header block does not arrive in
/// time and answers 408 to a body that stops arriving. A header block the HTTP module would
/// read differently (folded lines, more header lines than it keeps) is refused with 400 or 431.
/// It sends "100 Continue" to a client that waits for it before its body, ends the connection
/// after the answer to a request that asks for that (or speaks HTTP/1.0) or after the answers
/// a client waits for once it has ended its sending side, and stops reading
/// requests while the client leaves too many answers untaken. Lives as a child of its
/// socket; it must be connected to the socket before the HTTP module is, and be told by
/// `followReader` once the module is.
///
/// The HTTP module offers no place between a connection's socket and its reading of it, so
/// the guard works on the socket around the module's turns and has to know four things of how
/// the module reads (Qt 6.4). Each is used only where named:
/// - it reads in its readyRead slot, at most one request per turn, and leaves the rest in the
///   socket's buffer: the guard looks at new bytes before it (connected first) and learns
///   where it got to after it (`followReader`, `_afterRead`, `_readerPosition`);
/// - it asks for its next turn, for a request already in the buffer, by a queued readyRead,
///   which is the only way to keep it from reading on: held back while paused (`eventFilter`)
///   and asked for again on resuming (`_askForTurn`);
/// - it reads each request within a socket transaction, which keeps the request's bytes
///   buffered a second time until it is complete (`_endReaderTransaction`);
/// - it keeps a connection's last request, body and all, until the next one begins, which the
///   body budget has to count (`_requestBegins`, `_onAnswered`).
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    ConnectionGuard(QTcpSocket *socket, HttpLimits limits, std::shared_ptr<BodyBudget> budget);
    ~ConnectionGuard() override;

    /// To be called once the HTTP module has connected to the socket. The module reads one
    /// request per turn and leaves what follows it (pipelined requests) for its next turn;
    /// after each of its turns the guard notes how much of what it has scanned is still
    /// unread, so that those bytes are not counted twice.
    void followReader();

    /// No request in progress and every answer written: the connection may be closed
    /// without losing anything.
    bool isIdle() const;
    /// When the connection last became idle (or was accepted), for choosing which idle
    /// connection to close when connections run out.
    const QElapsedTimer &idleSince() const { return m_idleSince; }
    /// A request is being received (header block or body) and not refused.
    bool isReceiving() const;
    /// When the last byte of the connection arrived (or it was accepted).
    const QElapsedTimer &lastArrival() const { return m_lastArrival; }
    /// Refuses the request being received with 408, giving its budget back: connections
    /// have run out and this one stalls longest.
    void yieldStalled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onReadyRead();
    void _afterRead();
    /// Follows the framing over bytes not followed before, the last `fresh` of the
    /// `available` unread ones; false when the request was refused.
    bool _follow(qint64 fresh, qint64 available);
    /// Acts on the framing's events in order; false once the request is refused.
    bool _handle(const std::vector<RequestFraming::Event> &events);
    void _headComplete(const RequestHead &head, qint64 bodyStart);
    /// Takes budget for body bytes about to be let in; refuses the request with 503 when
    /// they do not fit.
    bool _takeBody(qint64 bytes);
    void _requestBegins(qint64 at);
    void _requestComplete();
    void _onAnswered();
    void _refuse(int status, const QByteArray &reason, const QByteArray &headers = {});
    /// Where the HTTP module has read up to, in bytes since the connection began.
    qint64 _readerPosition() const;
    /// Lets the HTTP module take the turn it asked for while it was held back.
    void _askForTurn();
    /// Ends the transaction the HTTP module reads a request in, letting its bytes go.
    void _endReaderTransaction();
    void _stopReading();
    void _sendRefusal();
    void _releaseAll();
    void _updateTimers();
    /// Stops or resumes reading requests by how much of the answers is still unsent.
    void _watchUnsent();
    /// After a request that ends the connection: nothing of what follows it is read.
    void _stopAfterClosingRequest();
    /// Watches the socket's read notifier once it exists (the socket makes it on reading).
    void _watchReadNotifier();
    /// On a read notification: whether the client has ended its sending side while answers
    /// are owed to it. The socket would close at once on reading that end, losing them, so
    /// nothing more is read and the connection ends after the last of them.
    bool _holdForOwedAnswers();

    QTcpSocket *m_socket;
    HttpLimits m_limits;
    std::shared_ptr<BodyBudget> m_budget;
    RequestFraming m_framing;
    bool m_refused = false;    ///< a request was refused: nothing more is followed
    qint64 m_seen = 0;         ///< unread bytes at the front of the socket's buffer already followed
    qint64 m_arrived = 0;      ///< bytes arrived since the connection began
    qint64 m_requestStart = 0; ///< where the current request began, likewise counted
    qint64 m_bodyStart = 0;    ///< where the current request's body begins, likewise counted
    qint64 m_stopAt = -1;      ///< after a refusal: where reading ends once the module is there
    qint64 m_receiving = 0;    ///< budget taken for the body being received
    struct Unanswered
    {
        qint64 budget = 0;  ///< body budget the request holds
        bool closes = false; ///< the connection ends with its answer
    };
    std::deque<Unanswered> m_unanswered; ///< complete requests not yet answered, oldest first
    bool m_closes = false;     ///< the request being received ends the connection
    bool m_continueOwed = false; ///< "100 Continue" goes out once the body's budget is taken
    qint64 m_closeAt = -1;     ///< where the request that ends the connection ends, if known
    bool m_closing = false;    ///< nothing more is read: the connection ends after its answers
    bool m_paused = false;     ///< requests are not read until the client takes its answers
    bool m_readOwed = false;   ///< the HTTP module asked for a turn while paused
    qint64 m_readBufferSize = 0; ///< the socket's read buffer size before a pause
    qint64 m_kept = 0;         ///< budget of the last answered body, held by the HTTP module until the next request
    QByteArray m_refusal;      ///< a refusal waiting for the answers owed before it
    QPointer<QSocketNotifier> m_readNotifier; ///< the socket's, watched for the client's end
    bool m_peerEnded = false;  ///< the client has ended its sending side; nothing more is read
    bool m_answering = false;  ///< bytes of an answer owed have gone out since the last one ended
    QTimer m_idle;
    QTimer m_header;
    QTimer m_bodyStall;
    QElapsedTimer m_idleSince;
    QElapsedTimer m_lastArrival;
};
