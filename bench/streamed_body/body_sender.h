#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

/// One client that sends a large request body straight after its header block, as fast as
/// the connection takes it, without waiting for `100 Continue`. A polite sender stops and
/// hangs up once a complete answer has arrived; a hostile one ignores the answer (it reads
/// only its first bytes) and goes on sending until the server closes the connection or the
/// whole body is out.
class BodySender : public QObject
{
    Q_OBJECT

public:
    struct Plan
    {
        quint16 port = 0;
        QByteArray apiKey;
        qint64 bodyBytes = 0;
        bool chunked = false;
        bool hostile = false;
        qint64 piece = 64 * 1024; ///< body bytes per write (per chunk when chunked)
    };

    explicit BodySender(Plan plan, QObject *parent = nullptr);

    void start();

    bool isDone() const { return m_done; }
    /// The answer's status, 0 when none arrived.
    int status() const { return m_status; }
    QByteArray retryAfter() const { return m_retryAfter; }
    /// Bytes (header block and body) the system had taken from this client when the answer
    /// began to arrive (-1 when none arrived), and in all.
    qint64 sentAtAnswer() const { return m_sentAtAnswer; }
    qint64 sent() const { return m_sent; }
    /// How the connection ended when no answer came: the socket's error text.
    QString failure() const { return m_failure; }

Q_SIGNALS:
    void finished();

private:
    void _onConnected();
    void _onBytesWritten(qint64 bytes);
    void _pump();
    void _onReadyRead();
    void _finish();

    Plan m_plan;
    QTcpSocket m_socket;
    QByteArray m_piece;
    qint64 m_handed = 0; ///< body bytes given to the socket
    qint64 m_sent = 0;   ///< bytes the socket has handed to the system
    QByteArray m_answer;
    int m_status = 0;
    QByteArray m_retryAfter;
    qint64 m_sentAtAnswer = -1;
    QString m_failure;
    bool m_ended = false; ///< the whole body (and the last chunk) is written
    bool m_done = false;
};
