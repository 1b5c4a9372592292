#pragma once

#include "foundation/platform/blocking_io.h"
#include "foundation/platform/path_checks.h"
#include "workflow/reachability.h"
#include "domain/entities/system.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class ISystemRepository;

/// Knows whether each visible imaging system can be reached (SystemReachability): checks
/// them all when started, every period and at once when told that the systems changed. The
/// file checks run off the event loop through `io`; checks never overlap, and a request
/// during a check runs one more check after it. A system that goes or comes back is logged
/// once, and `changed` is emitted only when some state changed. A system whose exchange
/// program was reported hanging counts as unreachable until the program has ended.
class ReachabilityService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultPeriod{std::chrono::seconds(30)};
    using Clock = std::function<QDateTime()>;

    /// `systems` is not owned and must outlive the service.
    explicit ReachabilityService(ISystemRepository &systems, PathChecks checks = PathChecks::local(),
                                 std::chrono::milliseconds period = DefaultPeriod,
                                 Clock now = &QDateTime::currentDateTime, BlockingIo io = BlockingIo(),
                                 QObject *parent = nullptr);
    ~ReachabilityService() override;

    /// Checks at once and then every period. Does nothing when running.
    void start();
    /// Stops the timer; a check already running goes on to its end. The states stay.
    void stop();
    /// Stops for good: `changed` is not emitted any more.
    void dispose();
    bool isRunning() const { return m_timer != nullptr; }
    /// Whether a check runs now (it may outlast `stop`).
    bool isChecking() const { return m_checking; }

    /// The systems table changed: checks at once while running.
    void systemsChanged();

    /// An exchange program of the system with this key has not answered since `since`: the
    /// system is unreachable, "Programm antwortet nicht seit HH:MM", until `programsEnded`.
    void programHangs(const QString &systemKey, const QDateTime &since);
    /// The hanging exchange programs of the system have ended.
    void programsEnded(const QString &systemKey);

    /// The state of the visible system with this key; none before its first check, and for
    /// hidden or unknown systems.
    std::optional<Reachability> state(const QString &systemKey) const;
    /// Whether no visible system was found unreachable by the last check.
    bool allReachable() const;
    /// The names of the visible systems the last check found unreachable, sorted.
    QStringList unreachableSystems() const;

Q_SIGNALS:
    /// Some system's state changed, came or went.
    void changed();
    /// A check ended (also a failed one).
    void checkFinished();

private:
    using Problems = QHash<QString, std::optional<QString>>;

    QCoro::Task<> _check();
    QCoro::Task<> _checkOnce();
    void _apply(const QList<System> &systems, const Problems &problems);
    /// Applies the last check again, with the hanging programs as they are now.
    void _reapply();

    ISystemRepository &m_systems;
    PathChecks m_checks;
    std::chrono::milliseconds m_period;
    Clock m_now;
    BlockingIo m_io;
    QPointer<QTimer> m_timer;
    QHash<QString, Reachability> m_states;
    /// The name of each visible system, by key, as of the last check.
    QHash<QString, QString> m_names;
    /// The last check's systems and what it found; none before the first check.
    std::optional<std::pair<QList<System>, Problems>> m_lastCheck;
    /// Since when an exchange program of the system with this key hangs.
    QHash<QString, QDateTime> m_hangs;
    bool m_checking = false;
    bool m_checkAgain = false;
    bool m_failing = false;
    bool m_disposed = false;
};
