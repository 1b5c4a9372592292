/*
 * Paints the whole tab row itself instead of leaving it to the style. QTabBar lays the tabs out
 * from tabSizeHint(); tabShape() insets the resulting rectangle and pillRect() derives the pill
 * from that shape. The ring width is added in the size hint and taken off in the shape, so both
 * must change together.
 */
#include "ui/widgets/tab_bar.h"

#include "ui/widgets/focus_ring.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/theme.h"

#include <QPainter>
#include <QStyleOptionTab>

TabBar::TabBar(QWidget *parent)
    : QTabBar(parent)
{
    setExpanding(false);
    setDrawBase(false);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(false);
    // Makes Qt repaint on mouse enter and leave, which the shade in paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    KeyboardFocus::setDrawsOwnRing(this);
}

QRect TabBar::tabShape(int index) const
{
    // Room for the focus ring around the shape, inside the tab row.
    const int ring = Theme().focusRingWidth;
    return tabRect(index).adjusted(ring, ring, -ring, -ring);
}

QRect TabBar::pillRect(int index) const
{
    // A shape spanning x 2 to 61 has its centre at 31, so the pill starts at 31 + 1 - 8 = 24 and
    // ends at 39, with 22 px free on both sides.
    const QRect shape = tabShape(index);
    // A little above the bottom, clear of the focus ring around the shape.
    return QRect(shape.center().x() + 1 - PillWidth / 2, shape.bottom() - 1 - PillHeight, PillWidth, PillHeight);
}

QSize TabBar::tabSizeHint(int index) const
{
    const Theme theme;
    const int label = fontMetrics().horizontalAdvance(tabText(index));
    // A 36 px label gives 36 + 2 * (12 + 2) = 64.
    return QSize(label + 2 * (theme.spacingMedium + theme.focusRingWidth), TabHeight);
}

QSize TabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

void TabBar::paintEvent(QPaintEvent *)
{
    const Theme theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    const bool mouseInside = underMouse() || testAttribute(Qt::WA_UnderMouse);
    for (int i = 0; i < count(); ++i) {
        const QRect shape = tabShape(i);
        const bool selected = i == currentIndex();
        const bool enabled = isEnabled() && isTabEnabled(i);
        if (enabled && mouseInside && tabRect(i).contains(mouse)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.controlHover);
            painter.drawRoundedRect(QRectF(shape), theme.radiusSmall, theme.radiusSmall);
        }
        painter.setPen(!enabled ? theme.textDisabled : selected ? theme.text : theme.textMuted);
        const QString label = fontMetrics().elidedText(tabText(i), elideMode(), shape.width());
        // Centring above the pill's height keeps the text clear of it, and at one height in all
        // tabs.
        painter.drawText(shape.adjusted(0, 0, 0, -PillHeight), Qt::AlignCenter, label);
        if (selected) {
            const QRectF pill = pillRect(i);
            painter.setPen(Qt::NoPen);
            painter.setBrush(enabled ? theme.accent : theme.textDisabled);
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        // Drawn last, so the shade cannot cover the ring.
        if (selected && KeyboardFocus::hasKeyboardFocus(this))
            FocusRing::paint(painter, QRectF(shape), theme.radiusSmall);
    }
}
