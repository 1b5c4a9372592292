#include "data/database/stream_watcher.h"

void StreamWatcher::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    disconnect();
    if (!m_delivering)
        delete this;
}

bool StreamWatcher::endDelivery()
{
    m_delivering = false;
    if (!m_cancelled)
        return true;
    // Cancelled from inside a callback, which runs in a signal of one of our children.
    deleteLater();
    return false;
}
