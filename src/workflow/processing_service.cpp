/*
 * Polls the repository on a timer and passes waiting orders to their stage processors. A poll
 * reads the orders state by state, groups them by bvs and starts one sequence per group without
 * waiting for it; the sequence awaits _dispatch for one order after the other. m_polling covers
 * only the reading, m_busySystems the sequences. The service may be destroyed during a wait, so
 * the polling coroutines test a QPointer to it before they touch members again.
 */
#include "workflow/processing_service.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/services/i_stage_processor.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// Cuts at the first CR or LF: "A\r\nB" gives "A", a text without a break comes back whole, and one
// that starts with a break gives an empty string.
QString firstLine(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const qsizetype end = text.indexOf(lineBreak);
    return end < 0 ? text : text.left(end);
}

} // namespace

ProcessingService::ProcessingService(IPatientRepository &repository, const QList<IStageProcessor *> &processors,
                                     PatientStateMachine &stateMachine, std::chrono::milliseconds period,
                                     QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_stateMachine(stateMachine)
    , m_period(period)
{
    // Lets the error type travel through queued signal connections, which need it registered.
    qRegisterMetaType<ProcessingError>();
    for (IStageProcessor *processor : processors) {
        const PatientState state = processor->handledState();
        // The table's order matters later: _poll queues a system's orders in it. Processors A, B,
        // C for states 1, 2, 1 give the table 1→C, 2→B.
        const auto entry = std::find_if(m_processors.begin(), m_processors.end(),
                                        [state](const auto &existing) { return existing.first == state; });
        if (entry != m_processors.end())
            entry->second = processor;
        else
            m_processors.append({state, processor});
    }
}

ProcessingService::~ProcessingService() = default;

void ProcessingService::start()
{
    // Without this a second call would leave two timers ticking.
    if (m_running)
        return;
    m_running = true;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_period);
    connect(m_timer, &QTimer::timeout, this, [this] { _tick(); });
    m_timer->start();
    LogService::i(QStringLiteral("ProcessingService started (interval: ") + _periodText() + QLatin1Char(')'));
}

QCoro::Task<> ProcessingService::stop()
{
    if (m_timer) {
        m_timer->stop();
        // stop() may be called from a listener while the timer's own timeout is being
        // delivered; the timer is a child, so it goes with the service at the latest.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_running = false;
    LogService::i(QStringLiteral("ProcessingService stopped"));
    co_return;
}

QCoro::Task<> ProcessingService::dispose()
{
    co_await stop();
    // The flag silences errorOccurred only. Sequences still running go on, and their failures are
    // still logged and stored.
    m_disposed = true;
}

QCoro::Task<> ProcessingService::_tick()
{
    // Skipping overlapping ticks keeps two polls from starting the same system twice.
    if (m_polling)
        co_return;
    m_polling = true;
    QPointer<ProcessingService> self(this);
    try {
        co_await _poll();
    } catch (...) {
        // _poll catches per state; this only guards the fire-and-forget task itself.
        if (self) {
            LogService::e(QStringLiteral("ProcessingService poll failed"), describeException(std::current_exception()),
                          StackTrace::current());
        }
    }
    if (!self)
        co_return;
    // Reached after a caught exception too; otherwise one failed poll would make each later tick
    // skip. It is cleared before the signal, so a listener that asks isPolling sees only
    // hand-overs still running.
    m_polling = false;
    Q_EMIT pollFinished();
}

QCoro::Task<> ProcessingService::_poll()
{
    QPointer<ProcessingService> self(this);
    // A local copy keeps the loop's range valid if the service is destroyed during a query.
    const auto table = m_processors;
    // Taken before the queries: a system whose sequence ends while they run may have moved on
    // an order that their answer still names.
    const QSet<QString> busy = m_busySystems;
    // Keeps the order in which the systems were first met, which the hash does not. Orders of X,
    // Y, X give the list X, Y and two hand-overs under X.
    QStringList systems;
    QHash<QString, QList<HandOver>> handOvers;
    for (const auto &[state, processor] : table) {
        try {
            const QList<Patient> orders = co_await m_repository.getByState(state);
            if (!self)
                co_return;
            for (const Patient &order : orders) {
                if (busy.contains(order.bvs))
                    continue;
                if (!handOvers.contains(order.bvs))
                    systems.append(order.bvs);
                handOvers[order.bvs].append({processor, order});
            }
        } catch (...) {
            if (!self)
                co_return;
            // Only this state's orders are missing from the poll; the loop goes on with the next
            // state.
            LogService::e(QStringLiteral("ProcessingService poll error for state ") + toSqlValue(state),
                          describeException(std::current_exception()), StackTrace::current());
        }
    }
    for (const QString &bvs : std::as_const(systems)) {
        // The mark must be set before the call: a QCoro task runs at once up to its first
        // suspension, so a sequence that never suspends removes the mark before the call returns.
        // Set afterwards, it would stay and shut the system out of later polls.
        m_busySystems.insert(bvs);
        // Owned by the service: it clears the system's mark when it ends.
        _runSequence(bvs, handOvers.value(bvs));
    }
}

QCoro::Task<> ProcessingService::_runSequence(QString bvs, QList<HandOver> handOvers)
{
    QPointer<ProcessingService> self(this);
    try {
        for (const auto &[processor, order] : std::as_const(handOvers)) {
            co_await _dispatch(processor, order);
            if (!self)
                co_return;
        }
    } catch (...) {
        // _dispatch catches the processors' failures; this only guards the task itself.
        if (!self)
            co_return;
        LogService::e(QStringLiteral("ProcessingService hand-over failed for BVS ") + bvs,
                      describeException(std::current_exception()), StackTrace::current());
    }
    // Runs after a caught exception as well, so the system's orders are picked up again by a later
    // poll.
    m_busySystems.remove(bvs);
}

QCoro::Task<> ProcessingService::_dispatch(IStageProcessor *processor, Patient order)
{
    QPointer<ProcessingService> self(this);
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and storing the error text needs one.
    std::exception_ptr failure;
    StackTrace trace;
    try {
        co_await processor->process(order);
    } catch (...) {
        failure = std::current_exception();
        trace = StackTrace::current();
    }
    if (!failure || !self)
        co_return;

    const QString text = describeException(failure);
    LogService::e(QStringLiteral("Stage processor failed for patient ") + order.pkUuid, text, trace);
    // setError keeps its own failures to itself, so the signal below goes out even when the text
    // could not be stored.
    co_await m_stateMachine.setError(order, text);
    // Tested again after the wait, as dispose may have been called during the write.
    if (!self || m_disposed)
        co_return;
    // Listeners get only the first line of the text; the log and the order get all of it.
    Q_EMIT errorOccurred(
        ProcessingError{order.firstname + QLatin1Char(' ') + order.lastname, firstLine(text), order.pkUuid});
}

QString ProcessingService::_periodText() const
{
    // Whole seconds are shown as such: 5000 gives "5s", 1500 gives "1500ms".
    if (m_period.count() % 1000 == 0)
        return QString::number(m_period.count() / 1000) + QLatin1Char('s');
    return QString::number(m_period.count()) + QStringLiteral("ms");
}
