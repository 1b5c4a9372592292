#include "ui/widgets/enter_presses_button.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

bool EnterPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QObject::eventFilter(watched, event);
    // Enter with Ctrl, Alt or Shift means something else to whoever asks for it.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
        return QObject::eventFilter(watched, event);
    // The key travels up from the focused widget; only the focused button is meant.
    if (!button->hasFocus() || !button->isEnabled() || !button->isVisible())
        return QObject::eventFilter(watched, event);
    button->click();
    return true;
}
