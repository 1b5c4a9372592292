/*
 * Runs a callback once after a quiet spell; it relies on a running event loop, and start() on an
 * active QTimer begins its wait anew.
 */
#include "api/quiet_memory_release.h"

QuietMemoryRelease::QuietMemoryRelease(std::function<void()> release, std::chrono::milliseconds quietTime,
                                       QObject *parent)
    : QObject(parent)
    , m_release(std::move(release))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietTime);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_release(); });
}

void QuietMemoryRelease::connectionClosed()
{
    m_quiet.start();
}
