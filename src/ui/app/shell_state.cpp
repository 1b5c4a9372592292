#include "ui/app/shell_state.h"

#include "foundation/log/log_service.h"

#include <QPointer>
#include <QTimer>

namespace {

// A step fails by returning an error or by throwing; either way the sequence ends there, and
// the failure's text is what the splash view shows.
QCoro::Task<std::optional<QString>> stepFailure(std::function<QCoro::Task<Result<void>>()> step)
{
    try {
        const Result<void> result = co_await step();
        if (result.isErr())
            co_return result.error().toString();
        co_return std::nullopt;
    } catch (...) {
        co_return describeException(std::current_exception());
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

void ShellState::retryStartup()
{
    // Only a start-up that has ended can be run again.
    if (!m_startupFailure)
        return;
    LogService::i(QStringLiteral("Velmora startup retried"));
    _startup();
}

QCoro::Task<> ShellState::_startup()
{
    // The shell may be gone by the time a step completes; then its state is left alone.
    // Each step is a named local: GCC 12 destroys temporaries inside a co_await condition twice.
    // The failing step logs its failure itself (the service start-up does); a log that failed
    // to open cannot take it.
    QPointer<ShellState> self(this);
    if (m_startupFailure) {
        m_startupFailure.reset();
        Q_EMIT changed();
    }
    if (!m_logReady) {
        std::function<QCoro::Task<Result<void>>()> initializeLog = m_steps.initializeLog;
        const std::optional<QString> logFailure = co_await stepFailure(std::move(initializeLog));
        if (!self)
            co_return;
        if (logFailure) {
            self->_fail(*logFailure);
            co_return;
        }
        self->m_logReady = true;
    }
    std::function<QCoro::Task<Result<void>>()> startServices =
        [step = self->m_steps.startServices, shell = self.data()] { return step(shell); };
    const std::optional<QString> servicesFailure = co_await stepFailure(std::move(startServices));
    if (!self)
        co_return;
    if (servicesFailure) {
        self->_fail(*servicesFailure);
        co_return;
    }
    self->m_ready = true;
    Q_EMIT self->changed();
    LogService::i(QStringLiteral("Velmora startup complete"));
}

void ShellState::_fail(QString failure)
{
    m_startupFailure = std::move(failure);
    Q_EMIT changed();
}
