#pragma once

#include "foundation/errors/result.h"
#include "foundation/platform/blocking_io.h"
#include "domain/entities/patient.h"
#include "peers/sidexis/sidexis_notice_apply.h"
#include "peers/sidexis/sidexis_outbox_reader.h"
#include "domain/services/i_periodic_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class IMmoRepository;
class IPatientRepository;
class ISystemRepository;
class PatientStateMachine;


/// Collects the images that Sidexis-type imaging systems (interface "SLIDA") report in
/// their outbox files. Every period it takes the messages appended to each such outbox
/// (through a SidexisOutboxReader, so nothing is lost or taken twice), reads each one as an
/// image notice (SidexisNotice), finds the order waiting for the patient and hands both to
/// a SidexisNoticeApply, which copies the named image beside the outbox into the image
/// store, inserts an image row for the order and moves it to MMOEXPORT_READY; a notice for
/// a patient without a waiting order creates one, directly in MMOEXPORT_READY. A message is
/// finished only once its notice is stored, so one handed out again after a failure or a
/// crash ends with the same one order and one image row. Every file-system call on a
/// mailbox path runs off the event loop through `io`. Passes never overlap: a tick during a
/// pass is skipped. Unreachable mailbox folders and failed passes are published on
/// `warnings`.
class SidexisInboxService : public QObject, public IPeriodicService
{
    Q_OBJECT

public:
    struct Timing
    {
        /// Time between two passes; the first pass comes one period after `start`.
        std::chrono::milliseconds period = std::chrono::seconds(5);
        /// How long a taken outbox must stay unchanged before it is deleted, where the
        /// platform cannot tell whether a writer still holds it open. The next outbox is
        /// taken without waiting for it.
        std::chrono::milliseconds gracePeriod = SidexisOutboxReader::DefaultGracePeriod;
        /// Least time between two "unreachable" warnings for the same path.
        std::chrono::milliseconds warningInterval = std::chrono::minutes(5);
        /// The current time for the warning memory; empty = the system clock.
        std::function<QDateTime()> clock;
    };

    /// With the real timing: a pass every 5 s, 30 s grace, warnings at most every 5 min.
    SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems, IMmoRepository &images,
                        PatientStateMachine &stateMachine, QString imageStorePath, QObject *parent = nullptr);
    SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems, IMmoRepository &images,
                        PatientStateMachine &stateMachine, QString imageStorePath, Timing timing,
                        BlockingIo io = BlockingIo(), QObject *parent = nullptr);
    ~SidexisInboxService() override;

    /// Starts the timer; does nothing when it runs already.
    void start() override;
    /// Stops the timer (if any). A pass already running goes on to its end.
    void stop();
    /// Stops for good; no warning is emitted any more.
    void dispose();
    /// Whether the timer runs.
    bool isRunning() const override { return m_timer != nullptr; }

    /// Runs one pass now unless one is running; false when skipped for that reason.
    QCoro::Task<bool> pollOnce();

Q_SIGNALS:
    /// A warning text for the shell.
    void warnings(const QString &text);
    /// A pass ended (also a failed one).
    void pollFinished();
    /// A pass ended in which every mailbox could be reached and nothing failed.
    void passSucceeded();

private:
    QCoro::Task<> _tick();
    QCoro::Task<> _poll();
    QCoro::Task<> _checkPath(QString label, QString path);
    QCoro::Task<Result<void>> _pollMailbox(QString outboxPath, QString bvs);
    /// Reads one message as a notice and applies it. Err ends the pass; the message is then
    /// handed out again in a later one.
    QCoro::Task<Result<void>> _handle(SidexisOutboxReader::Entry entry, QString outboxPath, QString bvs);
    QCoro::Task<std::optional<Patient>> _findSidexisPatient(QString patid);
    /// Ends the pass as failed: the log entry and the warning.
    void _fail(const QString &text, const StackTrace &stackTrace);
    void _warn(const QString &text);

    IPatientRepository &m_orders;
    ISystemRepository &m_systems;
    Timing m_timing;
    BlockingIo m_io;
    SidexisNoticeApply m_apply;
    QPointer<QTimer> m_timer;
    QHash<QString, QDateTime> m_lastWarnings;
    // Whether a system is a Sidexis one, by its bvs; learned anew in every pass.
    QHash<QString, bool> m_isSidexisBvs;
    // Shared with the pool thread that may still be running a reader's call when this
    // object is gone.
    std::map<QString, std::shared_ptr<SidexisOutboxReader>> m_readers;
    bool m_polling = false;
    bool m_disposed = false;
    /// Whether the pass now running has met a failure (also one whose warning was held back).
    bool m_passFailed = false;

};
