#pragma once

#include <QObject>

#include <memory>

/// Turns the platform's polite termination requests (SIGTERM, SIGINT on Linux; a WM_CLOSE to
/// the main thread and the console's Ctrl+C, Ctrl+Break and close on Windows) into a signal
/// on the event loop, so the application can shut down in order and flush its log.
/// Where the platform has no such requests, it never fires.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

#ifdef Q_OS_WIN
private:
    class ThreadCloseFilter;
    std::unique_ptr<ThreadCloseFilter> m_threadCloseFilter;
#endif
};
