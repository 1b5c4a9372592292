#include "ui/widgets/keyboard_focus.h"

#include "ui/widgets/focus_ring.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

const char *const KeyboardProperty = "keyboardFocus";
const char *const OwnRingProperty = "drawsOwnFocusRing";

bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

/// The focus leaves for another window or a pop-up and comes back the way it was.
bool isReturnReason(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

/// Keys that move the focus or the current item: after one of them the focus is the
/// keyboard's, even where a click put it.
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

/// The control the user sees for a focused widget: a spin box or a drop-down list hands its
/// focus to the line edit inside it, the ring belongs around the whole box.
QWidget *controlOf(QWidget *widget)
{
    QWidget *control = widget;
    while (control->parentWidget() && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    return control;
}

} // namespace

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

KeyboardFocus::~KeyboardFocus()
{
    delete m_ring;
}

FocusRing *KeyboardFocus::ring() const
{
    return m_ring;
}

bool KeyboardFocus::hasKeyboardFocus(const QWidget *control)
{
    return control->hasFocus() && control->property(KeyboardProperty).toBool();
}

void KeyboardFocus::setDrawsOwnRing(QWidget *control)
{
    control->setProperty(OwnRingProperty, true);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // A key that moves may hand the focus on with any reason (a button passes it to
            // its neighbour on an arrow key).
            const bool keyboard = isReturnReason(reason) ? watched->property(KeyboardProperty).toBool()
                                                         : isKeyboardReason(reason)
                                                               || (m_navigationKeyDown && reason != Qt::MouseFocusReason);
            _focusIn(static_cast<QWidget *>(watched), keyboard);
        }
        break;
    case QEvent::FocusOut:
        if (watched->isWidgetType())
            _focusOut(static_cast<QWidget *>(watched),
                      !isReturnReason(static_cast<QFocusEvent *>(event)->reason()));
        break;
    case QEvent::KeyPress:
        if (QWidget *focused = QApplication::focusWidget();
            focused && watched == focused && isNavigationKey(static_cast<QKeyEvent *>(event)->key())) {
            m_navigationKeyDown = true;
            if (!focused->property(KeyboardProperty).toBool())
                _focusIn(focused, true);
        }
        break;
    case QEvent::KeyRelease:
        if (isNavigationKey(static_cast<QKeyEvent *>(event)->key()))
            m_navigationKeyDown = false;
        break;
    case QEvent::MouseButtonPress:
        m_navigationKeyDown = false;
        if (QWidget *focused = QApplication::focusWidget(); focused && focused->property(KeyboardProperty).toBool())
            _focusIn(focused, false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::_focusIn(QWidget *widget, bool byKeyboard)
{
    _setKeyboard(widget, byKeyboard);
    QWidget *control = controlOf(widget);
    if (control != widget)
        _setKeyboard(control, byKeyboard);
    if (m_ring && m_ring->control() == control && byKeyboard)
        return;
    delete m_ring;
    if (byKeyboard && !control->property(OwnRingProperty).toBool() && control->parentWidget())
        m_ring = new FocusRing(control);
}

void KeyboardFocus::_focusOut(QWidget *widget, bool forget)
{
    QWidget *control = controlOf(widget);
    if (forget) {
        _setKeyboard(widget, false);
        if (control != widget)
            _setKeyboard(control, false);
    } else if (control->property(OwnRingProperty).toBool()) {
        _repaint(control);
    }
    if (m_ring && m_ring->control() == control)
        delete m_ring;
}

void KeyboardFocus::_setKeyboard(QWidget *widget, bool byKeyboard)
{
    if (widget->property(KeyboardProperty).toBool() == byKeyboard)
        return;
    widget->setProperty(KeyboardProperty, byKeyboard);
    // A control that draws its own ring shows or drops it now.
    if (widget->property(OwnRingProperty).toBool())
        _repaint(widget);
}

void KeyboardFocus::_repaint(QWidget *widget)
{
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        area->viewport()->update();
    else
        widget->update();
}
