/*
 * Ties a stream's life to a movable handle: moving hands the watcher over and empties the source.
 */
#include "store/database/watch_subscription.h"

#include "store/database/stream_watcher.h"

WatchSubscription::WatchSubscription(StreamWatcher *watcher)
    : m_watcher(watcher)
{
}

WatchSubscription::~WatchSubscription()
{
    cancel();
}

WatchSubscription::WatchSubscription(WatchSubscription &&other) noexcept
    : m_watcher(std::exchange(other.m_watcher, nullptr))
{
}

WatchSubscription &WatchSubscription::operator=(WatchSubscription &&other) noexcept
{
    if (this != &other) {
        // The stream held so far must be stopped first, or it would go on without a handle.
        cancel();
        m_watcher = std::exchange(other.m_watcher, nullptr);
    }
    return *this;
}

void WatchSubscription::cancel()
{
    if (StreamWatcher *watcher = m_watcher.data()) {
        // Cleared first, because the watcher may delete itself in cancel().
        m_watcher = nullptr;
        watcher->cancel();
    }
}
