/*
 * Keeps a table of which imaging systems can be reached and tells listeners when it changes.
 * _check runs one check at a time; _checkOnce reads the active systems, has the paths examined
 * through m_io and hands both results to _apply. There the reported hangs are laid over the file
 * results and the new table is compared with the old one. A hang reported or ended between checks
 * goes through _reapply, which uses the last file results again and touches no file.
 */
#include "workflow/reachability_service.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/system_reachability.h"
#include "domain/repositories/i_system_repository.h"

#include <QTimer>

#include <algorithm>

ReachabilityService::ReachabilityService(ISystemRepository &systems, PathChecks checks,
                                         std::chrono::milliseconds period, Clock now, BlockingIo io,
                                         QObject *parent)
    : QObject(parent)
    , m_systems(systems)
    , m_checks(std::move(checks))
    , m_period(period)
    , m_now(std::move(now))
    , m_io(std::move(io))
{
}

ReachabilityService::~ReachabilityService() = default;

void ReachabilityService::start()
{
    // The timer doubles as the running flag; after dispose the service cannot be started again.
    if (m_timer || m_disposed)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_period);
    connect(m_timer, &QTimer::timeout, this, [this] { _check(); });
    m_timer->start();
    LogService::i(QStringLiteral("ReachabilityService started"));
    _check();
}

void ReachabilityService::stop()
{
    if (!m_timer)
        return;
    // May be called from a listener while the timer's own timeout is delivered.
    m_timer->stop();
    m_timer->deleteLater();
    // Cleared at once, so isRunning turns false and start can create a new timer before the old
    // one is deleted.
    m_timer = nullptr;
    LogService::i(QStringLiteral("ReachabilityService stopped"));
}

void ReachabilityService::dispose()
{
    stop();
    m_disposed = true;
}

void ReachabilityService::systemsChanged()
{
    // While stopped the change can be ignored, because start begins with a check of its own.
    if (isRunning())
        _check();
}

void ReachabilityService::programHangs(const QString &systemKey, const QDateTime &since)
{
    // The entry outlives the checks: it is laid over each new result until programsEnded removes
    // it.
    m_hangs.insert(systemKey, since);
    _reapply();
}

void ReachabilityService::programsEnded(const QString &systemKey)
{
    if (m_hangs.remove(systemKey))
        _reapply();
}

std::optional<Reachability> ReachabilityService::state(const QString &systemKey) const
{
    const auto found = m_states.constFind(systemKey);
    if (found == m_states.constEnd())
        return std::nullopt;
    return *found;
}

bool ReachabilityService::allReachable() const
{
    // An empty table counts as reachable, so the answer is true before the first check as well.
    return std::all_of(m_states.cbegin(), m_states.cend(), [](const Reachability &state) { return state.reachable; });
}

QStringList ReachabilityService::unreachableSystems() const
{
    QStringList names;
    for (auto state = m_states.cbegin(); state != m_states.cend(); ++state) {
        if (!state->reachable)
            names.append(m_names.value(state.key()));
    }
    names.sort();
    return names;
}

QCoro::Task<> ReachabilityService::_check()
{
    // A request during a check is answered by one more check after it: the systems may have
    // changed after this one read them.
    if (m_checking) {
        m_checkAgain = true;
        co_return;
    }
    m_checking = true;
    QPointer<ReachabilityService> self(this);
    do {
        m_checkAgain = false;
        try {
            co_await _checkOnce();
            if (!self)
                co_return;
            // A success rearms the warning: of the results failed, failed, good, failed, the first
            // and the last are logged.
            m_failing = false;
        } catch (...) {
            if (!self)
                co_return;
            // Logged once per run of failures, not on every period.
            if (!m_failing) {
                LogService::w(QStringLiteral("ReachabilityService: check failed"),
                              describeException(std::current_exception()));
            }
            m_failing = true;
        }
        // m_checking is still set here, so a listener that asks for a check only sets m_checkAgain
        // and the loop goes round once more. The listener may also delete the service, hence the
        // test that follows.
        Q_EMIT checkFinished();
        if (!self)
            co_return;
    } while (m_checkAgain && !m_disposed);
    m_checking = false;
}

QCoro::Task<> ReachabilityService::_checkOnce()
{
    QPointer<ReachabilityService> self(this);
    // An exception from here on ends up in _check, and the states of the previous check stay as
    // they are.
    const QList<System> systems = co_await m_systems.getActive();
    if (!self)
        co_return;
    // Mailboxes and programs often lie on network shares: a stalled share must not hold up
    // the window.
    // A named call: GCC 12 destroys the captures of a lambda written inside a co_await
    // expression twice.
    auto findProblems = [systems, checks = m_checks] {
        Problems found;
        for (const System &system : systems)
            found.insert(system.pkUuid, SystemReachability::problem(system, checks));
        return found;
    };
    const Problems problems = co_await m_io.run(QStringLiteral("reachability"), std::move(findProblems));
    // A result that arrives after dispose is dropped.
    if (!self || m_disposed)
        co_return;
    _apply(systems, problems);
}

void ReachabilityService::_reapply()
{
    // Before the first check there is nothing to lay a hang over; it waits in m_hangs until _apply
    // runs.
    if (!m_lastCheck || m_disposed)
        return;
    // _apply replaces the last check: it gets copies.
    const auto [systems, problems] = *m_lastCheck;
    _apply(systems, problems);
}

void ReachabilityService::_apply(const QList<System> &systems, const Problems &found)
{
    // Stored without the hangs, so that _reapply can return to the plain file result once a
    // program has ended.
    m_lastCheck.emplace(systems, found);
    // A program that hangs says more than a file check can: it is named first.
    Problems problems = found;
    for (auto hang = m_hangs.cbegin(); hang != m_hangs.cend(); ++hang) {
        // Replaces a file problem under the same key; a hang since 14:05 ends in "seit 14:05". A
        // key that is not among the systems has no effect, as the loop below walks the systems
        // only.
        problems.insert(hang.key(),
                        QStringLiteral("Programm antwortet nicht seit ") + hang.value().toString(QStringLiteral("HH:mm")));
    }
    const QDateTime now = m_now();
    QHash<QString, Reachability> next;
    m_names.clear();
    for (const System &system : systems) {
        m_names.insert(system.pkUuid, system.name.isEmpty() ? system.bvs : system.name);
        const std::optional<QString> problem = problems.value(system.pkUuid);
        const std::optional<Reachability> before = state(system.pkUuid);
        const bool wasUnreachable = before && !before->reachable;
        if (!problem) {
            next.insert(system.pkUuid, Reachability{});
            if (wasUnreachable)
                LogService::i(QStringLiteral("ReachabilityService: %1 reachable again").arg(system.bvs));
            continue;
        }
        // The start time survives a change of reason: unreachable since 10:00 and failing
        // differently at 10:30, a system still says 10:00, but the new reason is logged.
        next.insert(system.pkUuid, Reachability{false, wasUnreachable ? before->since : now, *problem});
        if (!wasUnreachable || before->reason != *problem)
            LogService::w(QStringLiteral("ReachabilityService: %1 not reachable – %2").arg(system.bvs, *problem));
    }
    // An unchanged problem keeps its start time and so compares equal, which keeps repeated checks
    // quiet.
    if (next == m_states)
        return;
    // Stored before the signal, so listeners that call state() already read the new table.
    m_states = std::move(next);
    Q_EMIT changed();
}
