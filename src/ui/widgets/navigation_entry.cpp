/*
 * Lets the base class paint the whole button, then adds a rounded accent pill while the entry is
 * checked.
 */
#include "ui/widgets/navigation_entry.h"

#include "ui/widgets/theme.h"

#include <QPainter>

NavigationEntry::NavigationEntry(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
}

QRect NavigationEntry::pillRect() const
{
    const Theme theme;
    return QRect(0, (height() - theme.navigationPillHeight) / 2, theme.navigationPillWidth,
                 theme.navigationPillHeight);
}

void NavigationEntry::paintEvent(QPaintEvent *event)
{
    // The base paints first, otherwise its background would cover the pill.
    QToolButton::paintEvent(event);
    if (!isChecked())
        return;
    const Theme theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.accent);
    // Half the width as corner radius makes both short ends fully round.
    const QRectF pill = pillRect();
    painter.drawRoundedRect(pill, pill.width() / 2, pill.width() / 2);
}
