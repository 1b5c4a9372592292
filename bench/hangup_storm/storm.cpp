/*
 * Keeps a limited number of client connections open against one port and tallies how they end.
 * start() fills the free slots; each finished signal books its connection and frees its slot, and
 * a refill queued on the event loop opens the next ones until the configured total is started. The
 * last connection to finish triggers done(), so this needs a running event loop, at least one
 * connection and at least one slot.
 */
#include "storm.h"

#include <QTimer>

namespace {

// Both bounds can be drawn, and low must not exceed high.
qint64 uniform(std::mt19937_64 &random, qint64 low, qint64 high)
{
    return std::uniform_int_distribution<qint64>(low, high)(random);
}

} // namespace

Storm::Storm(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_random(m_options.seed)
{
}

void Storm::start()
{
    _fill();
}

int Storm::count(StormConnection::Kind kind, StormConnection::Ending ending) const
{
    return m_endings[static_cast<std::size_t>(kind)][static_cast<std::size_t>(ending)];
}

int Storm::started(StormConnection::Kind kind) const
{
    return m_startedByKind[static_cast<std::size_t>(kind)];
}

int Storm::withoutAnswer(StormConnection::Ending ending) const
{
    return m_withoutAnswer[static_cast<std::size_t>(ending)];
}

void Storm::_fill()
{
    // Several finishes may each queue a refill; the first takes all free slots and the later ones
    // find nothing to do.
    while (m_open < m_options.maxOpen && m_started < m_options.connections) {
        const StormConnection::Plan plan = _nextPlan();
        ++m_started;
        ++m_open;
        m_peakOpen = std::max(m_peakOpen, m_open);
        ++m_startedByKind[static_cast<std::size_t>(plan.kind)];
        m_resets += plan.reset ? 1 : 0;
        auto *connection = new StormConnection(m_options.port, plan, this);
        connect(connection, &StormConnection::finished, this, &Storm::_onFinished);
    }
}

// Draws depend only on the seed, the options and the number started, not on network timing.
StormConnection::Plan Storm::_nextPlan()
{
    StormConnection::Plan plan;
    plan.kind = static_cast<StormConnection::Kind>(uniform(m_random, 0, KindCount - 1));
    plan.reset = uniform(m_random, 0, 1) == 1;
    switch (plan.kind) {
    case StormConnection::Kind::PendingAnswer:
        plan.cut = uniform(m_random, 20, m_options.pendingCutMaxMs);
        // m_started is raised after the plan is drawn, so the number is unique, beginning with
        // storm-0.
        plan.patid = QStringLiteral("storm-%1").arg(m_started);
        break;
    case StormConnection::Kind::Download:
        plan.cut = uniform(m_random, 1, m_options.answerBytes - 1);
        plan.orderKey = m_options.orderKey;
        break;
    case StormConnection::Kind::PartialBody:
        plan.bodyLength = uniform(m_random, 64, m_options.maxBodyBytes);
        // At least one announced byte stays unsent: a length of 64 allows cuts from 0 to 63.
        plan.cut = uniform(m_random, 0, plan.bodyLength - 1);
        break;
    }
    return plan;
}

void Storm::_onFinished(StormConnection *connection, StormConnection::Ending ending)
{
    const StormConnection::Plan &plan = connection->plan();
    ++m_endings[static_cast<std::size_t>(plan.kind)][static_cast<std::size_t>(ending)];
    if (connection->bytesRead() == 0)
        ++m_withoutAnswer[static_cast<std::size_t>(ending)];
    if (plan.kind == StormConnection::Kind::Download)
        m_downloaded += connection->bytesRead();
    if (plan.kind == StormConnection::Kind::PartialBody && ending == StormConnection::Ending::AsPlanned)
        m_bodySent += plan.cut;
    --m_open;
    if (m_started < m_options.connections) {
        // Not from inside the finished connection's own signal.
        QTimer::singleShot(0, this, &Storm::_fill);
    } else if (m_open == 0) {
        Q_EMIT done();
    }
}
