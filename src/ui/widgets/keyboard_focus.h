#pragma once

#include <QObject>
#include <QPointer>

class FocusRing;
class QWidget;

/// Shows the focus ring when a control gets the focus from the keyboard (Tab, Shift+Tab, a
/// shortcut, the arrow keys) and not when a click gives it. It watches the application's
/// events; the theme installs one for the window. A control that draws its own ring (a list
/// around its current row, a tab row around its current tab) asks `hasKeyboardFocus`.
class KeyboardFocus : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardFocus(QObject *parent = nullptr);
    ~KeyboardFocus() override;

    /// Whether the control has the focus and got it, or last moved it, by keyboard.
    static bool hasKeyboardFocus(const QWidget *control);
    /// The control draws its own ring; it gets none laid over it.
    static void setDrawsOwnRing(QWidget *control);

    /// The ring shown now, if any (for tests and screenshots).
    FocusRing *ring() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _focusIn(QWidget *widget, bool byKeyboard);
    /// `forget`: the focus went elsewhere in the window, not to another window or a pop-up.
    void _focusOut(QWidget *widget, bool forget);
    void _setKeyboard(QWidget *widget, bool byKeyboard);
    static void _repaint(QWidget *widget);

    QPointer<FocusRing> m_ring;
    /// A key that moves the focus is down: the focus it moves is the keyboard's.
    bool m_navigationKeyDown = false;
};
