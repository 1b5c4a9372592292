#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// The real executable in a throwaway data directory, set up for the storm: an API key and
/// port, a VDDS system whose exchange program (tools/fake-bvs) answers only after a while,
/// and one order ready for download whose one image is a large file in the image store.
class ServerStand
{
public:
    struct Options
    {
        QString velmora;
        QString fakeBvs;
        quint16 port = 0;
        qint64 imageBytes = 0;
        int exchangeRunMs = 0;
    };

    static constexpr const char *ApiKey = "storm-key";
    static constexpr const char *SystemName = "STORM_VDDS";

    explicit ServerStand(Options options);
    ~ServerStand();

    /// Builds the data directory and starts the server; false (with `error()`) when it fails.
    bool start();
    /// Ends the server; false when it was no longer running before (it crashed or quit).
    bool stop();

    qint64 pid() const { return m_server.processId(); }
    bool isRunning() const { return m_server.state() == QProcess::Running; }
    QString readyOrder() const { return m_readyOrder; }
    QString error() const { return m_error; }
    /// Lines of the application log and of the console output that contain `text`.
    int logLinesWith(const QString &text) const;
    int consoleLinesWith(const QString &text) const;
    QString dataDirectory() const;

private:
    bool _fail(const QString &error);
    bool _launch(int startups);
    bool _waitForLog(const QString &text, int count);
    bool _writeRegistry();
    bool _prepareStore();
    bool _writeImage(const QString &path);
    bool _writeScenario();

    Options m_options;
    QTemporaryDir m_work;
    QProcess m_server;
    QString m_readyOrder;
    QString m_error;
};
