#pragma once

#include <QPointer>

class StreamWatcher;

/// Owns one subscription to a watch stream: the stream delivers until this handle is
/// cancelled or destroyed, the context object is destroyed, or the database is closed.
/// Move-only; use it on the subscriber's thread.
class WatchSubscription
{
public:
    WatchSubscription() = default;
    explicit WatchSubscription(StreamWatcher *watcher);
    ~WatchSubscription();
    WatchSubscription(WatchSubscription &&other) noexcept;
    WatchSubscription &operator=(WatchSubscription &&other) noexcept;
    WatchSubscription(const WatchSubscription &) = delete;
    WatchSubscription &operator=(const WatchSubscription &) = delete;

    /// Stops the stream; no callback runs afterwards.
    void cancel();
    bool isActive() const { return !m_watcher.isNull(); }

private:
    QPointer<StreamWatcher> m_watcher;
};
