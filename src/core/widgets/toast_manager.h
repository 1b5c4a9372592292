#pragma once

#include "core/widgets/theme.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class InfoBar;
class QWidget;

/// Shows transient info bars ("toasts") at the bottom centre of a host widget: each closes by
/// its close button or after the duration; several stack upwards, newest at the bottom, and
/// follow the host's resizes.
class ToastManager : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultDuration{3000};

    explicit ToastManager(QWidget *host, std::chrono::milliseconds duration = DefaultDuration);

    /// Shows a bar with a close button; it is deleted when it closes.
    InfoBar *show(Theme::Severity severity, const QString &title, const QString &text = {});
    /// The bars on screen, oldest first.
    QList<InfoBar *> toasts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _close(InfoBar *toast);
    void _place();

    QWidget *m_host;
    std::chrono::milliseconds m_duration;
    QList<QPointer<InfoBar>> m_toasts;
};
