/*
 * Polls the outboxes of the active SLIDA systems in timed passes. A timer tick runs pollOnce,
 * whose pass walks the systems in _poll, probes their mailbox folders with _checkPath and drains
 * each outbox in _pollMailbox, which gives message after message to _handle. The methods are
 * coroutines on one object that may be deleted while they are suspended, so code that goes on
 * using members after a co_await first tests a QPointer to it. Failures meet in m_passFailed,
 * which decides whether passSucceeded follows pollFinished.
 */
#include "peers/sidexis/sidexis_inbox_service.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "peers/sidexis/sidexis_notice.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <array>
#include <exception>

namespace {

// Compared with bvsInterface after toUpper(), so it must stay in upper case.
const QString Slida = QStringLiteral("SLIDA");

// Cuts at the first CR or LF, so "a\r\nb" gives "a"; a text without a line break comes back whole.
// _fail uses it to keep the warning to one line, while the log gets the full text.
QString firstLine(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const qsizetype end = text.indexOf(lineBreak);
    return end < 0 ? text : text.left(end);
}

} // namespace

SidexisInboxService::SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems,
                                         IMmoRepository &images, PatientStateMachine &stateMachine,
                                         QString imageStorePath, QObject *parent)
    : SidexisInboxService(orders, systems, images, stateMachine, std::move(imageStorePath), Timing{}, BlockingIo(),
                          parent)
{
}

// The repositories are kept as references and must outlive the service. m_apply is built from
// m_io, because `io` has been moved from by then; m_io must therefore stay declared before
// m_apply.
SidexisInboxService::SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems,
                                         IMmoRepository &images, PatientStateMachine &stateMachine,
                                         QString imageStorePath, Timing timing, BlockingIo io, QObject *parent)
    : QObject(parent)
    , m_orders(orders)
    , m_systems(systems)
    , m_timing(std::move(timing))
    , m_io(std::move(io))
    , m_apply(orders, images, stateMachine, std::move(imageStorePath), m_io)
{
    // Filled in once here so that _checkPath can call the clock untested; calling an empty
    // std::function throws.
    if (!m_timing.clock)
        m_timing.clock = [] { return QDateTime::currentDateTime(); };
}

SidexisInboxService::~SidexisInboxService() = default;

void SidexisInboxService::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_timing.period);
    // The returned task is dropped and the pass runs on by itself, so _tick has to catch whatever
    // is thrown: nobody awaits it.
    connect(m_timer, &QTimer::timeout, this, [this] { _tick(); });
    m_timer->start();
    LogService::i(QStringLiteral("SidexisInboxService: gestartet"));
}

void SidexisInboxService::stop()
{
    if (m_timer) {
        m_timer->stop();
        // stop() may run inside the timer's own timeout; the timer is a child anyway.
        m_timer->deleteLater();
        // Cleared at once, not when the deferred deletion happens, so that isRunning() is false
        // straight away and start() can create a new timer.
        m_timer = nullptr;
    }
    LogService::i(QStringLiteral("SidexisInboxService: gestoppt"));
}

void SidexisInboxService::dispose()
{
    stop();
    // A pass still running then emits neither warnings nor passSucceeded, but still emits
    // pollFinished.
    m_disposed = true;
}

QCoro::Task<bool> SidexisInboxService::pollOnce()
{
    if (m_polling)
        co_return false;
    // Set before the first co_await, so a tick that arrives while this pass is suspended finds it
    // set. It is reset only after _poll returns; an exception leaving _poll would skip the reset
    // and block all later passes, which is why _poll catches everything itself.
    m_polling = true;
    m_passFailed = false;
    QPointer<SidexisInboxService> self(this);
    co_await _poll();
    // The service was deleted during the pass: the pass did run, hence true, but no member may be
    // touched and no signal emitted.
    if (!self)
        co_return true;
    m_polling = false;
    Q_EMIT pollFinished();
    if (!m_passFailed && !m_disposed)
        Q_EMIT passSucceeded();
    co_return true;
}

QCoro::Task<> SidexisInboxService::_tick()
{
    QPointer<SidexisInboxService> self(this);
    try {
        co_await pollOnce();
    } catch (...) {
        // _poll catches its failures; this only guards the fire-and-forget task itself.
        if (self)
            LogService::e(QStringLiteral("SidexisInboxService: Fehler beim Polling"),
                          describeException(std::current_exception()), StackTrace::current());
    }
}

QCoro::Task<> SidexisInboxService::_poll()
{
    QPointer<SidexisInboxService> self(this);
    m_isSidexisBvs.clear();
    try {
        const QList<System> systems = co_await m_systems.getActive();
        if (!self)
            co_return;
        // An unreachable folder only marks the pass as failed and the loop goes on, whereas an
        // error from a mailbox ends the pass and leaves the remaining systems to the next one.
        for (const System &system : systems) {
            if (!system.bvsInterface || system.bvsInterface->toUpper() != Slida)
                continue;
            // Without an outbox there is nothing to collect, so the system's inbox is not probed
            // either.
            const QString outbox = system.mmoexport.value_or(QString());
            if (outbox.isEmpty())
                continue;
            const QString inbox = system.patdatimport.value_or(QString());
            // The inbox is only tested for reachability here; messages are taken from the outbox
            // alone.
            if (!inbox.isEmpty()) {
                co_await _checkPath(QStringLiteral("Eingangspostfach"), inbox);
                if (!self)
                    co_return;
            }
            co_await _checkPath(QStringLiteral("Ausgangspostfach"), outbox);
            if (!self)
                co_return;
            const Result<void> polled = co_await _pollMailbox(outbox, system.bvs);
            if (!self)
                co_return;
            if (polled.isErr()) {
                _fail(polled.error().toString(), polled.error().stackTrace().value_or(StackTrace::current()));
                co_return;
            }
        }
    } catch (...) {
        // The repositories throw what the store refuses.
        if (self)
            _fail(describeException(std::current_exception()), StackTrace::current());
    }
}

// Tests the folder that holds the mailbox file, not the file, so an absent outbox file raises no
// warning. The parameters are taken by value because the coroutine still needs them after it has
// been suspended.
QCoro::Task<> SidexisInboxService::_checkPath(QString label, QString path)
{
    QPointer<SidexisInboxService> self(this);
    // The lambda holds a copy of the path and not `this`, since the service may be gone while it
    // runs.
    QCoro::Task<bool> checking =
        m_io.run(QStringLiteral("check"), [path] { return QFileInfo(path).absoluteDir().exists(); });
    const bool reachable = co_await std::move(checking);
    if (!self || reachable)
        co_return;
    m_passFailed = true;
    const QDateTime now = m_timing.clock();
    const auto last = m_lastWarnings.constFind(path);
    // With an interval of 5 minutes, a path warned about at 10:00:00 stays quiet at 10:04:55 and
    // is reported again at 10:05:00. The pass counts as failed in either case, because the flag is
    // set before this test.
    if (last != m_lastWarnings.constEnd() && last->msecsTo(now) < m_timing.warningInterval.count())
        co_return;
    // Stored only when a warning goes out; storing held-back ones too would push the next warning
    // ever further away.
    m_lastWarnings.insert(path, now);
    LogService::w(QStringLiteral("SidexisInboxService: %1 nicht erreichbar: %2").arg(label, path));
    _warn(QStringLiteral("SIDEXIS %1 nicht erreichbar: %2").arg(label, path));
}

// Drains one outbox: takes a message, handles it, then finishes it while taking the next, until
// none is left. A message whose handling fails is never marked as done and so stays unfinished.
QCoro::Task<Result<void>> SidexisInboxService::_pollMailbox(QString outboxPath, QString bvs)
{
    QPointer<SidexisInboxService> self(this);
    // Readers are kept by path across passes, so systems that name the same outbox share one.
    std::shared_ptr<SidexisOutboxReader> &slot = m_readers[outboxPath];
    if (!slot)
        slot = std::make_shared<SidexisOutboxReader>(outboxPath, m_timing.gracePeriod);
    const std::shared_ptr<SidexisOutboxReader> reader = slot;
    const BlockingIo io = m_io;
    // The message in hand is finished in the same call that takes the next one.
    std::optional<SidexisOutboxReader::Entry> done;
    for (;;) {
        using Next = Result<std::optional<SidexisOutboxReader::Entry>>;
        // When finishing fails, no further message is taken and the error ends the pass.
        QCoro::Task<Next> taking = done ? io.run(QStringLiteral("finish"),
                                                 [reader, entry = *done]() -> Next {
                                                     if (Result<void> finished = reader->finish(entry);
                                                         finished.isErr())
                                                         return Err(finished.error());
                                                     return reader->next();
                                                 })
                                        : io.run(QStringLiteral("next"), [reader] { return reader->next(); });
        const Next next = co_await std::move(taking);
        // The value does not matter here: the caller tests its own pointer before it looks at the
        // result.
        if (!self)
            co_return Ok();
        if (next.isErr())
            co_return Err(next.error());
        if (!next.value())
            co_return Ok();
        const SidexisOutboxReader::Entry entry = *next.value();
        QCoro::Task<Result<void>> handling = _handle(entry, outboxPath, bvs);
        const Result<void> handled = co_await std::move(handling);
        if (!self)
            co_return Ok();
        if (handled.isErr())
            co_return Err(handled.error());
        done = entry;
    }
}

// Ok means that the message may be finished, which includes messages that are no image notice and
// notices that are refused. Only an error from applying the notice, or an exception from a
// repository, leaves it unfinished.
QCoro::Task<Result<void>> SidexisInboxService::_handle(SidexisOutboxReader::Entry entry, QString outboxPath,
                                                      QString bvs)
{
    QPointer<SidexisInboxService> self(this);
    const Result<std::optional<SidexisNotice>> read = SidexisNotice::read(entry.bytes, entry.key, entry.note);
    // A refused notice, such as one naming "..\a.jpg", is logged and passed over. Returning the
    // error would end the pass and bring the same message back in a later one.
    if (read.isErr()) {
        LogService::w(read.error().message());
        co_return Ok();
    }
    if (!read.value())
        co_return Ok();
    const SidexisNotice notice = *read.value();
    const std::optional<Patient> waiting = co_await _findSidexisPatient(notice.patid);
    if (!self)
        co_return Ok();
    QCoro::Task<Result<void>> applying = m_apply.apply(notice, outboxPath, bvs, waiting);
    co_return co_await std::move(applying);
}

// Looks through the orders in mmoinfexport before those in mmoexportReady, so an order still
// without its image wins over one that is already ready. Within a state the first match in the
// repository's order is taken, and orders of other systems are passed over even when the patid
// fits.
QCoro::Task<std::optional<Patient>> SidexisInboxService::_findSidexisPatient(QString patid)
{
    QPointer<SidexisInboxService> self(this);
    const std::array<PatientState, 2> states{PatientState::mmoinfexport, PatientState::mmoexportReady};
    for (const PatientState state : states) {
        const QList<Patient> orders = co_await m_orders.getByState(state);
        if (!self)
            co_return std::nullopt;
        for (const Patient &order : orders) {
            if (order.patid != patid)
                continue;
            if (!m_isSidexisBvs.contains(order.bvs)) {
                const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
                if (!self)
                    co_return std::nullopt;
                // An unknown bvs is remembered as false, which spares a second lookup in the same
                // pass.
                m_isSidexisBvs.insert(order.bvs,
                                      system && system->bvsInterface && system->bvsInterface->toUpper() == Slida);
            }
            if (m_isSidexisBvs.value(order.bvs))
                co_return Patient(order);
        }
    }
    co_return std::nullopt;
}

void SidexisInboxService::_fail(const QString &text, const StackTrace &stackTrace)
{
    m_passFailed = true;
    LogService::e(QStringLiteral("SidexisInboxService: Fehler beim Polling"), text, stackTrace);
    _warn(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling – ") + firstLine(text));
}

// Both _checkPath and _fail send their warnings through here, so this one test silences them after
// dispose(); their log entries are still written.
void SidexisInboxService::_warn(const QString &text)
{
    if (!m_disposed)
        Q_EMIT warnings(text);
}
