#pragma once

#include <QObject>

#include <functional>
#include <map>

class QTcpSocket;

/// Keeps the answers on one connection in request order. A client may send several
/// requests before reading the first answer (HTTP/1.1 pipelining) while the handlers finish
/// in any order; each request takes a turn when it arrives, and an answer that is ready
/// before its turn waits here until the answers before it are completely written.
/// Lives as a child of its socket.
class ConnectionTurns : public QObject
{
    Q_OBJECT

public:
    /// The socket's turns, created on first use.
    static ConnectionTurns &of(QTcpSocket *socket);

    quint64 take() { return m_next++; }
    /// Every request taken so far has its answer completely written.
    bool allAnswered() const { return m_current == m_next; }
    bool isCurrent(quint64 turn) const { return turn == m_current; }
    /// Keeps an answer until its turn comes, then calls `send` to write it. An answer whose
    /// connection ends first is dropped unsent along with the turns.
    void defer(quint64 turn, std::function<void()> send);
    /// The current answer is completely written: the next one, if ready, goes out now.
    void finish(quint64 turn);

Q_SIGNALS:
    /// An answer has been completely written.
    void answered();

private:
    explicit ConnectionTurns(QTcpSocket *socket);

    quint64 m_next = 0;
    quint64 m_current = 0;
    std::map<quint64, std::function<void()>> m_waiting;
};
