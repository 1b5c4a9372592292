/*
 * Filters the close events of one window. Until closing is allowed, a close either hides the
 * window and signals that, or opens the question whether to quit. A confirmed answer first allows
 * closing and then emits `quitConfirmed`, so the receiver finds a window that can close.
 */
#include "ui/app/window_close_guard.h"

#include "foundation/log/log_service.h"
#include "ui/widgets/confirm_dialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QWidget>

WindowCloseGuard::WindowCloseGuard(QWidget *window, bool trayAvailable, QString hintShownMarker, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_trayAvailable(trayAvailable)
    , m_hintShownMarker(std::move(hintShownMarker))
{
    m_window->installEventFilter(this);
}

void WindowCloseGuard::askToQuit()
{
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_question) {
        // Drawn inside the window, the question comes to the front with it.
        m_question->raise();
        return;
    }
    _ask(QPointer<WindowCloseGuard>(this));
}

void WindowCloseGuard::allowClose()
{
    m_closeAllowed = true;
}

bool WindowCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || m_closeAllowed)
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (m_trayAvailable) {
        m_window->hide();
        Q_EMIT hiddenToTray(_takeFirstHide());
    } else {
        askToQuit();
    }
    return true;
}

// Static and given a QPointer because the guard may be destroyed while the question is open; after
// the await, `self` must be tested before any member is used.
QCoro::Task<> WindowCloseGuard::_ask(QPointer<WindowCloseGuard> self)
{
    auto *dialog = new ConfirmDialog(questionTitle(), questionText(), QStringLiteral("Abbrechen"),
                                     QStringLiteral("Beenden"), self->m_window, ConfirmDialog::DefaultChoice::Cancel);
    self->m_question = dialog;
    auto asking = ConfirmDialog::ask(dialog);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    self->allowClose();
    Q_EMIT self->quitConfirmed();
}

bool WindowCloseGuard::_takeFirstHide()
{
    // An empty marker path means the hint is never due.
    if (m_hintShownMarker.isEmpty() || QFile::exists(m_hintShownMarker))
        return false;
    QFile marker(m_hintShownMarker);
    // Opening for writing creates the empty file, whose presence is the whole record. If that
    // fails, the hint is still shown now and comes again at the next hide.
    if (!marker.open(QIODevice::WriteOnly))
        LogService::w(QStringLiteral("WindowCloseGuard: could not remember the tray hint"), marker.errorString());
    return true;
}
