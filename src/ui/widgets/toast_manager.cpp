/*
 * Keeps a list of the bars on screen, oldest first, and lays them out over the host. Both public
 * show methods lead to _show(), which reuses an equal bar or appends a new one. The close button
 * and the timer both end in _close(), and _place() recomputes all positions after each change of
 * the list or the host's size.
 */
#include "ui/widgets/toast_manager.h"

#include "ui/widgets/info_bar.h"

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

InfoBar *ToastManager::show(Theme::Severity severity, const QString &title, const QString &text,
                           const QString &detail)
{
    return _show(severity, title, text, detail, true);
}

InfoBar *ToastManager::showUntilClosed(Theme::Severity severity, const QString &title, const QString &text)
{
    // With an empty detail, this matches only a bar on screen that has none either.
    return _show(severity, title, text, {}, false);
}

InfoBar *ToastManager::_show(Theme::Severity severity, const QString &title, const QString &text,
                            const QString &detail, bool transient)
{
    for (Toast &shown : m_toasts) {
        InfoBar *bar = shown.bar.data();
        if (bar && bar->severity() == severity && bar->title() == title && bar->text() == text
            && bar->detail() == detail) {
            // The same bar stays where it is: nothing moves, a selection in it survives. One
            // that stays until closed is not given a time again.
            shown.transient = shown.transient && transient;
            if (shown.transient)
                shown.timer->start(m_duration);
            else
                shown.timer->stop();
            return bar;
        }
    }
    // Each pass removes the first entry, even one whose bar is already gone, so the loop ends.
    while (m_toasts.size() >= MaximumVisible)
        _close(m_toasts.first().bar.data());

    auto *toast = new InfoBar(severity, title, text, true, m_host);
    // The `#Toast` rules of the stylesheet select the bar by this name.
    toast->setObjectName(QStringLiteral("Toast"));
    toast->setDetail(detail);
    // As a child of the bar the timer dies with it, so no timeout can arrive for a deleted bar.
    auto *timer = new QTimer(toast);
    timer->setSingleShot(true);
    connect(toast, &InfoBar::closeRequested, this, [this, toast] { _close(toast); });
    connect(timer, &QTimer::timeout, this, [this, toast] { _close(toast); });
    if (transient)
        timer->start(m_duration);
    m_toasts.append({toast, timer, transient});
    // Placed before it is shown, so the bar does not first appear elsewhere.
    _place();
    toast->show();
    toast->raise();
    return toast;
}

QList<InfoBar *> ToastManager::toasts() const
{
    QList<InfoBar *> shown;
    for (const Toast &toast : m_toasts) {
        if (toast.bar)
            shown.append(toast.bar.data());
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
    const auto found = std::find_if(m_toasts.begin(), m_toasts.end(),
                                    [toast](const Toast &shown) { return shown.bar.data() == toast; });
    // A second call for the same bar, say a timeout after the click, ends here.
    if (found == m_toasts.end())
        return;
    m_toasts.erase(found);
    if (toast) {
        // Deleted later: the close button's click is still being handled.
        toast->hide();
        toast->deleteLater();
    }
    _place();
}

void ToastManager::_place()
{
    const Theme theme;
    // Entries whose bar was deleted elsewhere must go first, as the loop below uses each pointer
    // unchecked.
    m_toasts.removeIf([](const Toast &toast) { return toast.bar.isNull(); });
    // A host 1000 px wide gives 560; one of 400 gives 400 - 48 = 352.
    const int width = std::min(MaximumWidth, m_host->width() - 2 * theme.spacingXLarge);
    int bottom = m_host->height() - theme.spacingXLarge;
    for (auto it = m_toasts.crbegin(); it != m_toasts.crend(); ++it) {
        InfoBar *toast = it->bar.data();
        // Without height-for-width support a widget returns -1, so the size hint decides.
        const int height = toast->heightForWidth(width) > 0 ? toast->heightForWidth(width) : toast->sizeHint().height();
        toast->setGeometry((m_host->width() - width) / 2, bottom - height, width, height);
        bottom -= height + theme.spacingSmall;
    }
}
