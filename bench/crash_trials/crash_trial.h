#pragma once

#include "kill_trigger.h"
#include "trial_setup.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <random>

class VelmoraRun;

/// One trial: a fresh data directory, orders submitted over REST, Velmora killed with
/// SIGKILL at random moments and started again until every order is ready, then the end
/// state checked. Every random choice comes from the seed.
class CrashTrial
{
public:
    struct Outcome
    {
        int starts = 0;
        int kills = 0;
        /// Submissions that got no answer (cut by a kill) and were sent again.
        int resubmitted = 0;
        QStringList killMoments;
        QStringList violations;
        qint64 elapsedMs = 0;
        /// The kept data directory of a failed trial (with keepFailed).
        QString keptAt;
    };

    CrashTrial(TrialSetup setup, quint64 seed);

    Outcome run();

private:
    struct Submission
    {
        QString patid;
        QByteArray json;
    };

    /// The kill of the next start; none when this start is to run to the end.
    std::optional<KillTrigger::Plan> _nextPlan(bool submitting, bool &armBeforeSubmitting);
    enum class Work {
        Submission,
        Processing,
    };
    /// A fingerprint of the files that the given work changes.
    QByteArray _activity(Work work) const;
    void _submitPending(VelmoraRun &velmora, Outcome &outcome);
    /// Waits until the process ends (true) or every order is ready and all work done (false); a violation
    /// is added when neither comes in time.
    bool _waitForKillOrReady(VelmoraRun &velmora, Outcome &outcome);
    /// Sidexis: every patient read by the imaging system and every message it wrote taken
    /// and finished by Velmora (an order is ready with its first image already).
    bool _mailboxesDrained() const;
    void _checkStoreAfterKill(Outcome &outcome);
    void _checkEnd(Outcome &outcome);
    QHash<QString, QStringList> _sidexisReport() const;

    TrialSetup m_setup;
    quint64 m_seed;
    std::mt19937_64 m_random;
    int m_killsPlanned = 0;
    QString m_home;
    QString m_data;
    QList<Submission> m_pending;
    QStringList m_accepted;
    QByteArray m_sidexisOutput;
};
