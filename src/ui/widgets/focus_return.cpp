#include "ui/widgets/focus_return.h"

void FocusReturn::setEnabled(QWidget *widget, bool enabled)
{
    if (!enabled) {
        const bool hadFocus = widget->hasFocus();
        widget->setEnabled(false);
        if (hadFocus && !m_owner)
            m_owner = widget;
        // Disabling the next control of the group moves the focus on again.
        if (m_owner)
            m_movedTo = widget->window()->focusWidget();
        return;
    }
    widget->setEnabled(true);
    if (widget != m_owner)
        return;
    m_owner = nullptr;
    if (widget->window()->focusWidget() == m_movedTo.data())
        widget->setFocus(Qt::OtherFocusReason);
}
