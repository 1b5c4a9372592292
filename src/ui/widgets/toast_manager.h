#pragma once

#include "ui/widgets/theme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class InfoBar;
class QTimer;
class QWidget;

/// Shows transient info bars ("toasts") at the bottom centre of a host widget: each closes by
/// its close button or after the duration (unless shown until closed); several stack upwards,
/// newest at the bottom, and follow the host's resizes. A background loop that fails again
/// and again must not bury the page: a toast equal to one on screen (severity, title, text and detail) restarts that one's
/// time instead of stacking, and at most `MaximumVisible` are shown, the oldest giving way first.
class ToastManager : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultDuration{3000};
    static constexpr int MaximumVisible = 3;

    explicit ToastManager(QWidget *host, std::chrono::milliseconds duration = DefaultDuration);

    /// Shows a bar with a close button, or gives the equal bar on screen another full
    /// duration; it is deleted when it closes. A `detail` goes under the text in smaller type.
    InfoBar *show(Theme::Severity severity, const QString &title, const QString &text = {},
                  const QString &detail = {});
    /// Like show(), but the bar stays until its close button is pressed (a failure the user
    /// has to read); an equal transient bar on screen stays from then on as well.
    InfoBar *showUntilClosed(Theme::Severity severity, const QString &title, const QString &text = {});
    /// The bars on screen, oldest first.
    QList<InfoBar *> toasts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Toast
    {
        QPointer<InfoBar> bar;
        QTimer *timer; ///< a child of the bar
        bool transient;
    };

    InfoBar *_show(Theme::Severity severity, const QString &title, const QString &text, const QString &detail,
                   bool transient);
    void _close(InfoBar *toast);
    void _place();

    QWidget *m_host;
    std::chrono::milliseconds m_duration;
    QList<Toast> m_toasts;
};
