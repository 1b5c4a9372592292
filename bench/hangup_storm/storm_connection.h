#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

/// One storm connection: it sends one request and hangs up at a planned point, either by
/// closing its socket (the kernel sends FIN, or RST when unread bytes are left) or by
/// aborting it with SO_LINGER 0 (RST). It reports how it ended and deletes itself.
class StormConnection : public QObject
{
    Q_OBJECT

public:
    enum class Kind {
        PendingAnswer, ///< a submission whose handler waits on the slow exchange program; hang up after `cut` ms
        Download,      ///< the large image answer; hang up after `cut` bytes of it
        PartialBody,   ///< headers with Content-Length `bodyLength`, then `cut` bytes of body; hang up
    };
    enum class Ending {
        AsPlanned,      ///< hung up at the planned point
        AnsweredEarly,  ///< (pending) an answer came before the planned point; hung up then
        ClosedByServer, ///< the server closed the connection before the planned point
        Stalled,        ///< nothing happened for StallMs; aborted
        ConnectFailed,  ///< the connection could not be made
    };

    struct Plan
    {
        Kind kind = Kind::PendingAnswer;
        bool reset = false; ///< abort with RST instead of close
        qint64 cut = 0;
        qint64 bodyLength = 0;
        QString orderKey; ///< the ready order (Download)
        QString patid;    ///< unique per submission (PendingAnswer)
    };

    static constexpr int StallMs = 15'000;

    StormConnection(quint16 port, Plan plan, QObject *parent = nullptr);

    qint64 bytesRead() const { return m_read; }
    const Plan &plan() const { return m_plan; }

Q_SIGNALS:
    void finished(StormConnection *connection, StormConnection::Ending ending);

private:
    void _onConnected();
    void _onReadyRead();
    void _onBytesWritten(qint64 bytes);
    void _onDisconnected();
    void _onError(QAbstractSocket::SocketError error);
    void _hangUp(Ending ending);
    QByteArray _request() const;

    quint16 m_port;
    Plan m_plan;
    QTcpSocket m_socket;
    QTimer m_cutTimer;
    QTimer m_stallTimer;
    qint64 m_toWrite = 0;
    qint64 m_written = 0;
    qint64 m_read = 0;
    bool m_connected = false;
    bool m_done = false;
};
