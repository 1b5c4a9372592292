/*
 * Takes one seeded trial from a copied data directory to a list of violations. run() queues the
 * orders in m_pending and loops over starts of Velmora, each with at most one planned kill; an
 * answer of 201 moves an order's uuid to m_accepted. A kill leads to a store check and the next
 * start, while every other outcome leaves the loop. The end checks run only after a start in which
 * nothing was pending, the accepted orders were ready, the mailboxes were drained and Velmora was
 * stopped. For kills tied to work, KillTrigger gets _activity() as its view of the files.
 */
#include "crash_trial.h"

#include "data_template.h"
#include "pvs_client.h"
#include "store_probe.h"
#include "trial_checks.h"
#include "velmora_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Both ends are included, and low must not exceed high. Every call advances the generator, so
// adding, dropping or moving a call changes what a given seed does.
template<typename Random>
int uniform(Random &random, qint64 low, qint64 high)
{
    return static_cast<int>(std::uniform_int_distribution<qint64>(low, high)(random));
}

// A file name cannot contain a slash, so two different sets of names never give the same bytes:
// a.jpg and b.jpg become "a.jpg/b.jpg". Hidden files count too.
QByteArray listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).join(QLatin1Char('/')).toUtf8();
}

// A missing file has size 0, the same as an empty one, so a log shows up here with its first byte
// and not with its creation.
QByteArray fileSize(const QString &path)
{
    return QByteArray::number(QFileInfo(path).size());
}

// A file that is missing or cannot be opened reads as empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

CrashTrial::CrashTrial(TrialSetup setup, quint64 seed)
    : m_setup(std::move(setup))
    , m_seed(seed)
    , m_random(seed)
{
}

// Problems inside the loop are recorded and followed by a break, so that the common end still
// stops the imaging system, takes the time and decides about the folder. The returns before the
// loop skip this, and their folder is removed with home.
CrashTrial::Outcome CrashTrial::run()
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    QTemporaryDir home(QDir(m_setup.workFolder).filePath(QStringLiteral("crash-trial-XXXXXX")));
    if (!home.isValid()) {
        outcome.violations.append(QStringLiteral("cannot create a data directory in ") + m_setup.workFolder);
        return outcome;
    }
    m_home = home.path();
    m_data = QDir(m_home).filePath(QStringLiteral("Velmora"));
    if (const QString error = DataTemplate::copy(m_setup.templateHome, m_home); !error.isEmpty()) {
        outcome.violations.append(error);
        return outcome;
    }
    const QDir mailboxes(QDir(m_data).filePath(QString::fromLatin1(DataTemplate::MailboxFolder)));
    QProcess sidexis;
    if (m_setup.road == TrialSetup::Road::Vdds) {
        // The exchange program takes a while, as a real one does.
        QDir().mkpath(QDir(m_data).filePath(QStringLiteral("temp")));
        // Written before the first start, so it is in place for every exchange. Two images and 500
        // ms give {"images": 2, "runMs": 500}.
        QFile scenario(QDir(m_data).filePath(QStringLiteral("temp/fake-bvs.json")));
        if (scenario.open(QIODevice::WriteOnly)) {
            scenario.write(QStringLiteral(R"({"images": %1, "runMs": %2})")
                               .arg(m_setup.imagesPerOrder)
                               .arg(m_setup.exchangeRunMs)
                               .toUtf8());
        }
    } else {
        // The imaging system runs on through Velmora's kills, as it would on its own machine.
        sidexis.setStandardErrorFile(QDir(m_home).filePath(QStringLiteral("sidexis-sim.stderr")));
        sidexis.start(m_setup.sidexisSim,
                      {QStringLiteral("watch"), QStringLiteral("--inbox"),
                       mailboxes.filePath(QString::fromLatin1(DataTemplate::InboxName)), QStringLiteral("--outbox"),
                       mailboxes.filePath(QString::fromLatin1(DataTemplate::OutboxName)), QStringLiteral("--images"),
                       QString::number(m_setup.imagesPerOrder), QStringLiteral("--interval-ms"),
                       QStringLiteral("100")});
        if (!sidexis.waitForStarted(10000)) {
            outcome.violations.append(QStringLiteral("sidexis-sim did not start"));
            return outcome;
        }
    }

    // Seed 1234567 gives the patient numbers 34567-1, 34567-2 and so on. They must stay free of
    // blanks, because _sidexisReport() splits its lines there.
    const QString first = QString::number(m_seed % 100000);
    for (int i = 1; i <= m_setup.orders; ++i) {
        const QString patid = first + QStringLiteral("-%1").arg(i);
        const QString bvs = QString::fromLatin1(m_setup.road == TrialSetup::Road::Vdds ? DataTemplate::VddsSystem
                                                                                       : DataTemplate::SidexisSystem);
        const QString json = QStringLiteral(R"({"bvs":"%1","patid":"%2","lastname":"Müller","firstname":"Jürgen",)"
                                            R"("birthday":"19800704","makemmos":1})")
                                 .arg(bvs, patid);
        m_pending.append({patid, json.toUtf8()});
    }
    // An upper bound for the kills that happen: when a planned one does not fire before all orders
    // are ready, that start ends the trial and the rest of the plan is dropped.
    m_killsPlanned = uniform(m_random, 1, m_setup.maxKills);

    VelmoraRun velmora(m_setup.velmora, m_home);
    KillTrigger trigger;
    for (;;) {
        ++outcome.starts;
        if (!velmora.start(60000)) {
            outcome.violations.append(QStringLiteral("start %1 did not complete").arg(outcome.starts));
            break;
        }
        // Looked for before this start gets any submission, so that what is found is more likely
        // left from before the kill than new work.
        if (const QStringList parts = TrialChecks::unfinishedCopies(m_data); !parts.isEmpty()) {
            outcome.violations.append(QStringLiteral("after start %1 unfinished copies remain: %2")
                                          .arg(outcome.starts)
                                          .arg(parts.join(QLatin1Char(' '))));
        }
        bool armBefore = false;
        const std::optional<KillTrigger::Plan> plan = _nextPlan(!m_pending.isEmpty(), armBefore);
        // A kill meant to hit the submissions has to be armed before they are sent; afterwards the
        // change it waits for would already have happened.
        if (plan && armBefore)
            trigger.arm(velmora.pid(), *plan);
        _submitPending(velmora, outcome);
        if (plan && !armBefore)
            trigger.arm(velmora.pid(), *plan);
        const bool ended = _waitForKillOrReady(velmora, outcome);
        // Cancelled first and asked afterwards. The other way round, the trigger could fire
        // unnoticed after the question, and the death would look like a failure of stop().
        trigger.cancel();
        // Must come before the test of ended, since a killed process has ended as well and would
        // be reported as having ended by itself. It also catches a kill that struck just when all
        // orders had become ready.
        if (plan && trigger.fired()) {
            if (!velmora.waitForExit(10000)) {
                outcome.violations.append(QStringLiteral("Velmora outlived SIGKILL"));
                break;
            }
            // Raised before the store check, whose message names the number of the kill.
            ++outcome.kills;
            outcome.killMoments.append(plan->description());
            _checkStoreAfterKill(outcome);
            continue;
        }
        if (ended) {
            outcome.violations.append(QStringLiteral("Velmora ended by itself after start %1").arg(outcome.starts));
            break;
        }
        // _waitForKillOrReady() returns false for a timeout too, and only the recorded violation
        // tells the two apart. Violations of earlier starts also end the trial here, without the
        // end checks.
        if (!outcome.violations.isEmpty()) {
            velmora.kill();
            break;
        }
        if (!velmora.stop())
            outcome.violations.append(QStringLiteral("Velmora did not stop cleanly"));
        if (m_setup.road == TrialSetup::Road::Sidexis) {
            sidexis.terminate();
            sidexis.waitForFinished(10000);
            // Read after the wait for its exit, so that the lines it wrote last are included.
            m_sidexisOutput = sidexis.readAllStandardOutput();
        }
        _checkEnd(outcome);
        break;
    }
    // True after a break that skipped the orderly end. On the VDDS road the process was never
    // started and this does nothing.
    if (sidexis.state() != QProcess::NotRunning) {
        sidexis.kill();
        sidexis.waitForFinished(10000);
    }
    outcome.elapsedMs = clock.elapsed();
    if (m_setup.keepAll || (!outcome.violations.isEmpty() && m_setup.keepFailed)) {
        home.setAutoRemove(false);
        outcome.keptAt = m_home;
    }
    return outcome;
}

// Kind 2 can be drawn only while submissions are pending, since without them it would have nothing
// to watch. Kind 0 kills at a fixed delay, kinds 1 and 2 up to windowMax after a sign of work.
std::optional<KillTrigger::Plan> CrashTrial::_nextPlan(bool submitting, bool &armBeforeSubmitting)
{
    // The draws are made for every start, so a trial's choices depend on its seed alone.
    const int kind = uniform(m_random, 0, submitting ? 2 : 1);
    const int delay = uniform(m_random, m_setup.delayMin.count(), m_setup.delayMax.count());
    const int window = uniform(m_random, 0, m_setup.windowMax.count());
    if (m_killsPlanned == 0)
        return std::nullopt;
    --m_killsPlanned;
    KillTrigger::Plan plan;
    // Kinds 0 and 2 are armed before the submissions, kind 1 after them. Without a plan the
    // caller's value stays as it was.
    armBeforeSubmitting = kind != 1;
    if (kind == 0) {
        plan.kind = KillTrigger::Plan::Kind::AfterDelay;
        plan.delay = std::chrono::milliseconds(delay);
        return plan;
    }
    // Kind 1 watches the work on the orders, armed after the submissions; kind 2 the
    // submissions themselves.
    const Work work = kind == 1 ? Work::Processing : Work::Submission;
    plan.kind = KillTrigger::Plan::Kind::AfterActivity;
    plan.delay = std::chrono::milliseconds(window);
    plan.patience = std::chrono::seconds(15);
    // The lambda holds this and is used while run() goes on submitting. _activity() reads only
    // m_data and m_setup, which do not change in that time; it should not start reading m_pending
    // or m_accepted.
    plan.activity = [this, work] { return _activity(work); };
    plan.work = work == Work::Processing ? QStringLiteral("processing") : QStringLiteral("submission");
    return plan;
}

// The parts are joined by "|", so a change in one cannot be hidden by another: two images and a
// run log of 120 bytes give "a.jpg/b.jpg|120" on the VDDS road.
QByteArray CrashTrial::_activity(Work work) const
{
    const QDir data(m_data);
    const QString mailboxes = data.filePath(QString::fromLatin1(DataTemplate::MailboxFolder)) + QLatin1Char('/');
    const bool vdds = m_setup.road == TrialSetup::Road::Vdds;
    if (work == Work::Submission) {
        // VDDS: each exchange program start is one line in the stand-in's run log;
        // Sidexis: each submission appends to the inbox.
        return vdds ? fileSize(data.filePath(QStringLiteral("temp/fake-bvs-runs.log")))
                    : fileSize(mailboxes + QString::fromLatin1(DataTemplate::InboxName));
    }
    QByteArray fingerprint = listing(data.filePath(QStringLiteral("images")));
    if (vdds) {
        fingerprint += '|' + fileSize(data.filePath(QStringLiteral("temp/fake-bvs-runs.log")));
    } else {
        // The outbox taken (renamed to its work file) and each message finished.
        const QString outbox = mailboxes + QString::fromLatin1(DataTemplate::OutboxName);
        fingerprint += '|' + QByteArray::number(QFileInfo::exists(outbox + QStringLiteral(".work"))) + '|'
                       + contentOf(outbox + QStringLiteral(".progress"));
    }
    return fingerprint;
}

// Each pending order is tried once per call, even after an earlier one got no answer. An order cut
// twice counts twice in resubmitted. Any status other than 201 and 0 is a violation and is not
// tried again.
void CrashTrial::_submitPending(VelmoraRun &velmora, Outcome &outcome)
{
    const PvsClient pvs(velmora.apiPort());
    QList<Submission> unanswered;
    for (const Submission &submission : std::as_const(m_pending)) {
        const PvsClient::Answer answer = pvs.submit(submission.json);
        if (answer.status == 201) {
            // An order whose answer was lost may be stored already and is still sent again. Only
            // uuids that came back with a 201 get here, and only these must become ready.
            m_accepted.append(PvsClient::uuidOf(answer.body));
        } else if (answer.status == 0) {
            // Cut by a kill: the practice system sends it again.
            unanswered.append(submission);
            ++outcome.resubmitted;
        } else {
            outcome.violations.append(QStringLiteral("submission of %1 answered %2: %3")
                                          .arg(submission.patid)
                                          .arg(answer.status)
                                          .arg(QString::fromUtf8(answer.body)));
        }
    }
    // Replaced after the loop, because the loop is still reading the old list.
    m_pending = unanswered;
}

bool CrashTrial::_waitForKillOrReady(VelmoraRun &velmora, Outcome &outcome)
{
    const PvsClient pvs(velmora.apiPort());
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(std::chrono::milliseconds(m_setup.readyTimeout).count())) {
        // Also sets the pace: each pass waits up to 200 ms here, so the continues below do not
        // spin.
        if (velmora.waitForExit(200))
            return true;
        if (!m_pending.isEmpty()) {
            _submitPending(velmora, outcome);
            continue;
        }
        const std::optional<QStringList> ready = pvs.readyOrders();
        if (!ready)
            continue;
        // With no accepted order this holds at once. That happens when all submissions were
        // refused, and their violations then end the trial in run().
        if (std::all_of(m_accepted.cbegin(), m_accepted.cend(), [&](const QString &uuid) { return ready->contains(uuid); })
            && _mailboxesDrained())
            return false;
    }
    outcome.violations.append(QStringLiteral("not every order was ready %1 s after start %2")
                                  .arg(m_setup.readyTimeout.count())
                                  .arg(outcome.starts));
    return false;
}

bool CrashTrial::_mailboxesDrained() const
{
    if (m_setup.road == TrialSetup::Road::Vdds)
        return true;
    const QString mailboxes = QDir(m_data).filePath(QString::fromLatin1(DataTemplate::MailboxFolder)) + QLatin1Char('/');
    const QString inbox = mailboxes + QString::fromLatin1(DataTemplate::InboxName);
    const QString outbox = mailboxes + QString::fromLatin1(DataTemplate::OutboxName);
    // The imaging system has read every patient, and Velmora has taken and finished every
    // message (the work file's progress offset at its end).
    if (QFileInfo(inbox).size() > 0 || QFileInfo::exists(inbox + QStringLiteral(".work")) || QFileInfo(outbox).size() > 0)
        return false;
    const QString work = outbox + QStringLiteral(".work");
    if (!QFileInfo::exists(work))
        return true;
    // The first line of the progress file is the offset. With a work file of 412 bytes, 412 means
    // finished and 300 not yet; a missing progress file counts as 0.
    const qint64 offset = contentOf(outbox + QStringLiteral(".progress")).split('\n').value(0).toLongLong();
    return offset >= QFileInfo(work).size();
}

// Runs between the kill and the next start, so it sees the store as the kill left it. A sound
// database answers with the single row "ok"; anything else, an empty answer included, is a
// violation.
void CrashTrial::_checkStoreAfterKill(Outcome &outcome)
{
    StoreProbe store(QDir(m_data).filePath(QStringLiteral("lumora4.db")));
    const QStringList integrity = store.integrityCheck();
    if (integrity != QStringList{QStringLiteral("ok")}) {
        outcome.violations.append(QStringLiteral("integrity check after kill %1: %2")
                                      .arg(outcome.kills)
                                      .arg(integrity.join(QStringLiteral("; "))));
    }
}

void CrashTrial::_checkEnd(Outcome &outcome)
{
    TrialChecks checks(m_setup, m_data);
    {
        // The block closes this probe before the other checks begin.
        StoreProbe store(QDir(m_data).filePath(QStringLiteral("lumora4.db")));
        const QStringList integrity = store.integrityCheck();
        if (integrity != QStringList{QStringLiteral("ok")})
            outcome.violations.append(QStringLiteral("integrity check at the end: ") + integrity.join(QStringLiteral("; ")));
    }
    outcome.violations += checks.orders(m_accepted);
    if (m_setup.road == TrialSetup::Road::Sidexis)
        outcome.violations += checks.sidexisImages(_sidexisReport());
    outcome.violations += checks.imageStore();
    outcome.violations += checks.tempFolder();
}

QHash<QString, QStringList> CrashTrial::_sidexisReport() const
{
    // One line "M <patid> <file name>" per M message written.
    QHash<QString, QStringList> sent;
    // "M 34567-1 a.jpg" adds a.jpg to the list of patient 34567-1, so several messages for one
    // patient collect there. Lines without exactly three words, such as the empty one after the
    // last line break, are skipped.
    for (const QByteArray &line : m_sidexisOutput.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 3 && words.at(0) == "M")
            sent[QString::fromUtf8(words.at(1))].append(QString::fromUtf8(words.at(2)));
    }
    return sent;
}
