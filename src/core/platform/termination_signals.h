#pragma once

#include <QObject>

/// Turns the platform's polite termination requests (SIGTERM, SIGINT on Linux) into a
/// signal on the event loop, so the application can shut down in order and flush its log.
/// Where the platform has no such requests, it never fires.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();
};
