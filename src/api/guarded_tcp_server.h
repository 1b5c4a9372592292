#pragma once

#include "api/http_limits.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <memory>

class BodyBudget;

/// A listening socket that puts a ConnectionGuard on every connection before handing it on.
/// When connections run out it closes the one idle longest for a new one, or else refuses the
/// request stalled longest; with neither the new one is closed at once (logged at most once
/// a minute). The
/// guards of all its connections share one body budget, which may outlive this server.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    GuardedTcpServer(HttpLimits limits, std::shared_ptr<BodyBudget> budget, QObject *parent = nullptr);

    /// Accepted connections not yet closed.
    int openConnections() const { return m_open; }

Q_SIGNALS:
    /// An accepted connection has closed (its socket is gone).
    void connectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    /// Closes the connection that has been idle longest; false when none is idle.
    bool _closeLongestIdle();
    /// Refuses the request stalled longest, if it has been for the yield time; false if none.
    bool _refuseLongestStalled();

    HttpLimits m_limits;
    std::shared_ptr<BodyBudget> m_budget;
    int m_open = 0;
    QElapsedTimer m_sinceRefusalLogged;
};
