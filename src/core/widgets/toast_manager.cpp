/*
 * Stacks short-lived info bars over a host widget. show() appends a bar to the list, and both its
 * close button and its timer lead to _close(), which takes it off the list and schedules its
 * deletion. _place() lays out the whole stack again after each such change and whenever the host
 * is resized.
 */
#include "core/widgets/toast_manager.h"

#include "core/widgets/info_bar.h"

#include <QEvent>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int MaximumWidth = 560;

} // namespace

ToastManager::ToastManager(QWidget *host, std::chrono::milliseconds duration)
    : QObject(host)
    , m_host(host)
    , m_duration(duration)
{
    m_host->installEventFilter(this);
}

InfoBar *ToastManager::show(Theme::Severity severity, const QString &title, const QString &text)
{
    auto *toast = new InfoBar(severity, title, text, true, m_host);
    toast->setObjectName(QStringLiteral("Toast"));
    connect(toast, &InfoBar::closeRequested, this, [this, toast] { _close(toast); });
    // The toast is the timer's context, so the call is dropped if the toast is deleted first.
    QTimer::singleShot(m_duration, toast, [this, toast] { _close(toast); });
    m_toasts.append(toast);
    _place();
    toast->show();
    toast->raise();
    return toast;
}

QList<InfoBar *> ToastManager::toasts() const
{
    QList<InfoBar *> shown;
    for (const QPointer<InfoBar> &toast : m_toasts) {
        if (toast)
            shown.append(toast.data());
    }
    return shown;
}

bool ToastManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        _place();
    return QObject::eventFilter(watched, event);
}

void ToastManager::_close(InfoBar *toast)
{
    // The click and the timer can both arrive before the deferred deletion; the second finds
    // nothing to remove.
    if (!m_toasts.removeOne(toast))
        return;
    // Deleted later: the close button's click is still being handled.
    toast->hide();
    toast->deleteLater();
    _place();
}

void ToastManager::_place()
{
    const Theme theme;
    // Drops bars deleted elsewhere, since the loop below uses each pointer unchecked.
    m_toasts.removeAll(nullptr);
    const int width = std::min(MaximumWidth, m_host->width() - 2 * theme.spacingXLarge);
    int bottom = m_host->height() - theme.spacingXLarge;
    // Runs from the newest up: with bottom 576, height 40 and a gap of 8, the next bar ends at
    // 528.
    for (auto it = m_toasts.crbegin(); it != m_toasts.crend(); ++it) {
        InfoBar *toast = it->data();
        const int height = toast->heightForWidth(width) > 0 ? toast->heightForWidth(width) : toast->sizeHint().height();
        toast->setGeometry((m_host->width() - width) / 2, bottom - height, width, height);
        bottom -= height + theme.spacingSmall;
    }
}
