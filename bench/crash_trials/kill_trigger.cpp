/*
 * Runs a countdown on its own thread that ends in SIGKILL, or in nothing when it is cancelled or
 * sees no activity in time. arm replaces whatever was pending; cancel raises a flag that both
 * waits poll, then joins the thread. The outcome reaches the caller through atomics.
 */
#include "kill_trigger.h"

#include <csignal>
#include <sys/types.h>

QString KillTrigger::Plan::description() const
{
    if (kind == Kind::AfterDelay)
        return QStringLiteral("%1 ms after arming").arg(delay.count());
    return QStringLiteral("%1 ms after the first sign of %2").arg(delay.count()).arg(work);
}

KillTrigger::~KillTrigger()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    cancel();
}

// Cancelling first joins the old thread, so it cannot write to the flags reset here. The pid must
// be that of a running process: kill(2) takes 0 as the caller's own process group.
void KillTrigger::arm(qint64 pid, Plan plan)
{
    cancel();
    m_cancelled = false;
    m_fired = false;
    m_firedAfterMs = 0;
    m_thread = std::thread([this, pid, plan = std::move(plan)] { _run(pid, plan); });
}

void KillTrigger::cancel()
{
    m_cancelled = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Patience and the reported time both count from arming: activity after 1200 ms with a delay of
// 300 ms kills at about 1500. The activity callback runs on this thread, so what it reads must be
// usable from here.
void KillTrigger::_run(qint64 pid, Plan plan)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point armed = Clock::now();
    if (plan.kind == Plan::Kind::AfterActivity) {
        const QByteArray before = plan.activity();
        for (;;) {
            if (m_cancelled || Clock::now() - armed > plan.patience)
                return;
            if (plan.activity() != before)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!_sleep(plan.delay))
        return;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
        // Stored before the flag, so a reader that sees the flag set also sees the time.
        m_firedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armed).count();
        m_fired = true;
    }
}

// Waits in short slices so that cancel need not sit out the whole delay. The check at the end
// covers a zero delay, where the loop body does not run.
bool KillTrigger::_sleep(std::chrono::milliseconds duration)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (m_cancelled)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return !m_cancelled;
}
