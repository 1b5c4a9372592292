#pragma once

#include "storm_connection.h"

#include <QObject>
#include <QString>

#include <array>
#include <random>

/// Opens a given number of storm connections, at most `maxOpen` at once, each with a plan
/// drawn from a seeded generator (kind, hang-up point, close or RST), and counts how they end.
class Storm : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        quint16 port = 0;
        int connections = 1000;
        int maxOpen = 200;
        quint64 seed = 0;
        int pendingCutMaxMs = 0;   ///< a pending answer is left after 20 ms up to this
        qint64 answerBytes = 0;    ///< the size of the download's answer (cut somewhere inside)
        qint64 maxBodyBytes = 0;   ///< announced Content-Length of a partial body, at most
        QString orderKey;
    };

    static constexpr int KindCount = 3;
    static constexpr int EndingCount = 5;

    explicit Storm(Options options, QObject *parent = nullptr);

    void start();

    /// Connections by kind and ending.
    int count(StormConnection::Kind kind, StormConnection::Ending ending) const;
    int started(StormConnection::Kind kind) const;
    int resets() const { return m_resets; }
    qint64 downloadedBytes() const { return m_downloaded; }
    qint64 bodyBytesSent() const { return m_bodySent; }
    int peakOpen() const { return m_peakOpen; }
    /// Connections that ended without a single byte of answer read, by ending.
    int withoutAnswer(StormConnection::Ending ending) const;

Q_SIGNALS:
    void done();

private:
    void _fill();
    StormConnection::Plan _nextPlan();
    void _onFinished(StormConnection *connection, StormConnection::Ending ending);

    Options m_options;
    std::mt19937_64 m_random;
    int m_started = 0;
    int m_open = 0;
    int m_peakOpen = 0;
    int m_resets = 0;
    qint64 m_downloaded = 0;
    qint64 m_bodySent = 0;
    std::array<int, KindCount> m_startedByKind{};
    std::array<std::array<int, EndingCount>, KindCount> m_endings{};
    std::array<int, EndingCount> m_withoutAnswer{};
};
