/*
 * Draws a rounded square in one colour with a glyph centred on it in another. The colours are used
 * just as given; only the corner radius comes from the theme.
 */
#include "ui/widgets/icon_square.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QPainter>

IconSquare::IconSquare(Icon glyph, const QColor &background, const QColor &foreground, int size, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_background(background)
    , m_foreground(foreground)
{
    setFixedSize(size, size);
}

void IconSquare::set(Icon glyph, const QColor &background, const QColor &foreground)
{
    m_glyph = glyph;
    m_background = background;
    m_foreground = foreground;
    update();
}

void IconSquare::paintEvent(QPaintEvent *)
{
    const Theme theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(rect(), theme.radiusMedium, theme.radiusMedium);
    // A fifth of the side stays free at each edge, rounded down: a 32 pixel square has an inset of
    // 6 and a glyph of 20.
    const int inset = width() / 5;
    Icons::paint(painter, rect().adjusted(inset, inset, -inset, -inset), m_glyph, m_foreground);
}
