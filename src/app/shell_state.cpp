#include "app/shell_state.h"

#include "core/log/log_service.h"

#include <QPointer>
#include <QTimer>

namespace {

// A step fails by returning an error or by throwing; either way the sequence ends there.
QCoro::Task<bool> stepSucceeded(std::function<QCoro::Task<Result<void>>()> step)
{
    try {
        const Result<void> result = co_await step();
        co_return result.isOk();
    } catch (...) {
        co_return false;
    }
}

} // namespace

ShellState::ShellState(StartupSteps steps, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
    // Started once the event loop turns, so the window can draw its splash view first.
    QTimer::singleShot(0, this, [this] { _startup(); });
}

void ShellState::setApiStartError(QString text)
{
    m_apiStartError = std::move(text);
    Q_EMIT changed();
}

void ShellState::clearApiStartError()
{
    if (!m_apiStartError)
        return;
    m_apiStartError.reset();
    Q_EMIT changed();
}

void ShellState::setBanner(Banner banner)
{
    if (m_banner == banner || m_dismissed.contains(banner))
        return;
    m_banner = std::move(banner);
    Q_EMIT changed();
}

void ShellState::clearBanner()
{
    if (!m_banner)
        return;
    m_dismissed.append(*m_banner);
    m_banner.reset();
    Q_EMIT changed();
}

void ShellState::endBanner(BannerSource source, const QString &orderKey)
{
    const auto belongs = [source, &orderKey](const Banner &banner) {
        return banner.source == source && (source != BannerSource::processing || banner.orderKey == orderKey);
    };
    m_dismissed.removeIf(belongs);
    if (!m_banner || !belongs(*m_banner))
        return;
    m_banner.reset();
    Q_EMIT changed();
}

QCoro::Task<Result<void>> ShellState::restartServices()
{
    if (!m_steps.restartServices)
        co_return Ok();
    QPointer<ShellState> self(this);
    std::function<QCoro::Task<Result<void>>()> restart = m_steps.restartServices;
    Result<void> restarted = co_await restart();
    // The API bar tells how the API is now: gone after a restart that started it, the new
    // reason after one that could not.
    if (self) {
        if (restarted.isOk())
            self->clearApiStartError();
        else
            self->setApiStartError(restarted.error().message());
    }
    co_return restarted;
}

QCoro::Task<> ShellState::_startup()
{
    // The shell may be gone by the time a step completes; then its state is left alone.
    // Each step is a named local: GCC 12 destroys temporaries inside a co_await condition twice.
    QPointer<ShellState> self(this);
    std::function<QCoro::Task<Result<void>>()> initializeLog = m_steps.initializeLog;
    const bool logReady = co_await stepSucceeded(std::move(initializeLog));
    if (!logReady || !self)
        co_return;
    std::function<QCoro::Task<Result<void>>()> startServices =
        [step = self->m_steps.startServices, shell = self.data()] { return step(shell); };
    const bool servicesStarted = co_await stepSucceeded(std::move(startServices));
    if (!servicesStarted || !self)
        co_return;
    self->m_ready = true;
    Q_EMIT self->changed();
    LogService::i(QStringLiteral("Velmora startup complete"));
}
