#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/// Sends SIGKILL to a process at a chosen moment, from a thread of its own so that the
/// caller can go on talking to the process meanwhile: either a fixed delay after arming,
/// or a delay after the first sign of work (a change of what `activity` reports, looked at
/// every millisecond). A trigger whose sign of work does not come within the patience
/// gives up without killing.
class KillTrigger
{
public:
    struct Plan
    {
        enum class Kind {
            AfterDelay,
            AfterActivity,
        };
        Kind kind = Kind::AfterDelay;
        std::chrono::milliseconds delay{0};
        std::chrono::milliseconds patience{0};
        /// A fingerprint of the work to watch (only for AfterActivity).
        std::function<QByteArray()> activity;
        /// The work watched, for the report (e.g. "submission").
        QString work;
        /// For the report, e.g. "after 5123 ms".
        QString description() const;
    };

    KillTrigger() = default;
    ~KillTrigger();

    KillTrigger(const KillTrigger &) = delete;
    KillTrigger &operator=(const KillTrigger &) = delete;

    void arm(qint64 pid, Plan plan);
    /// Stops waiting (a kill already sent stays sent) and joins the thread.
    void cancel();
    /// Whether the signal was sent; valid after the process ended or after `cancel`.
    bool fired() const { return m_fired.load(); }
    /// Milliseconds from arming to the kill.
    qint64 firedAfterMs() const { return m_firedAfterMs.load(); }

private:
    void _run(qint64 pid, Plan plan);
    bool _sleep(std::chrono::milliseconds duration);

    std::thread m_thread;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_fired{false};
    std::atomic<qint64> m_firedAfterMs{0};
};
