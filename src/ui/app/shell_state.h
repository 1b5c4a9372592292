#pragma once

#include "ui/app/startup_steps.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

enum class BannerSeverity { error, warning };
/// Who reported the condition a banner shows; it ends the condition too.
enum class BannerSource { other, processing, watchdog, sidexisInbox };

/// The newest processing error or service warning shown above the pages.
struct Banner
{
    QString message;
    BannerSeverity severity;
    BannerSource source = BannerSource::other;
    /// The order a processing error belongs to.
    QString orderKey = {};
    /// The stored text behind a message written for staff, shown under it in smaller type.
    QString detail = {};

    friend bool operator==(const Banner &, const Banner &) = default;
};

/// The state behind the window's shell: it runs the start-up sequence on creation (and again
/// when asked after it failed) and holds what the shell shows (splash until ready, why the
/// start-up failed, the API start error, the banner).
class ShellState : public QObject
{
    Q_OBJECT

public:
    explicit ShellState(StartupSteps steps, QObject *parent = nullptr);

    bool isReady() const { return m_ready; }
    const std::optional<QString> &apiStartError() const { return m_apiStartError; }
    const std::optional<Banner> &banner() const { return m_banner; }
    /// The text of the step that ended the start-up; none while it runs and once it succeeded.
    const std::optional<QString> &startupFailure() const { return m_startupFailure; }

    /// Runs the start-up again after it failed: the log service if that had failed, then the
    /// service start-up. Does nothing unless the start-up has failed.
    void retryStartup();

    /// Stops and restarts the background services and the API; the settings screen's
    /// restart action. Completes with the API's start failure, if any, which then becomes
    /// the API start error; a restart that started the API clears it.
    QCoro::Task<Result<void>> restartServices();

    void setApiStartError(QString text);
    void clearApiStartError();
    /// Shows a condition. The same again changes nothing, and neither does one that staff
    /// closed, until its source ends it.
    void setBanner(Banner banner);
    /// Staff closed the banner.
    void clearBanner();
    /// The source's condition is over (for processing: the order's); its banner goes, and a
    /// closed one may show again when it comes back.
    void endBanner(BannerSource source, const QString &orderKey = {});

Q_SIGNALS:
    /// Emitted after every change of the shell state; the shell redraws.
    void changed();

private:
    QCoro::Task<> _startup();
    void _fail(QString failure);

    StartupSteps m_steps;
    bool m_ready = false;
    bool m_logReady = false;
    std::optional<QString> m_startupFailure;
    std::optional<QString> m_apiStartError;
    std::optional<Banner> m_banner;
    QList<Banner> m_dismissed;
};
