#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

/// Asks `GET /api/v1/health` on one kept-alive connection every 50 ms and records how long
/// each answer took, from writing the request to the last byte of the answer. Meant to run
/// in a thread of its own, so that the storm's work in the main thread does not delay it.
/// A tick that comes while the previous answer is still outstanding sends nothing.
class HealthProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 50;
    /// An answer outstanding this long counts as a failure; the connection is made anew.
    static constexpr int GiveUpMs = 2000;

    struct Figures
    {
        std::vector<double> latenciesMs; ///< one per 200 answer, in order
        int failures = 0;                ///< answers other than 200, lost connections, answers given up on
        int skippedTicks = 0;            ///< ticks that came while an answer was outstanding
    };

    HealthProbe(quint16 port, QObject *parent = nullptr);

    /// In the probe's thread: connects and starts the ticks.
    Q_INVOKABLE void begin();
    /// In the probe's thread: stops the ticks and closes the connection.
    Q_INVOKABLE void end();

    /// Valid after `end`.
    const Figures &figures() const { return m_figures; }

private:
    void _tick();
    void _onReadyRead();
    void _fail();

    quint16 m_port;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_ticks = nullptr;
    QByteArray m_received;
    QElapsedTimer m_sent;
    bool m_waiting = false;
    Figures m_figures;
};
