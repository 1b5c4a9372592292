/*
 * Answers one style hint with its own delay and passes every other hint on to the proxied style.
 */
#include "ui/widgets/submenu_delay_style.h"

SubmenuDelayStyle::SubmenuDelayStyle(std::chrono::milliseconds delay, QObject *parent)
    : m_delay(delay)
{
    // QProxyStyle's constructors take no parent.
    setParent(parent);
}

int SubmenuDelayStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_Menu_SubMenuPopupDelay)
        return static_cast<int>(m_delay.count());
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
