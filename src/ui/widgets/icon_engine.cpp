/*
 * Lets QIcon draw a font glyph on demand instead of scaling stored pictures. Direct painting and
 * both pixmap requests end in Icons::paint, with the colour adjusted for the icon's mode; the on
 * or off state makes no difference.
 */
#include "ui/widgets/icon_engine.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPixmap>

IconEngine::IconEngine(Icon glyph, const QColor &color)
    : m_glyph(glyph)
    , m_color(color)
{
}

void IconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    Icons::paint(*painter, rect, m_glyph, _colorFor(mode));
}

QPixmap IconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap IconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    // QIcon passes the size in device pixels already; it sets the pixel ratio on the result.
    Q_UNUSED(scale);
    QPixmap result(size);
    result.fill(Qt::transparent);
    // An empty size gives a null pixmap, which a QPainter cannot paint on.
    if (size.isEmpty())
        return result;
    QPainter painter(&result);
    Icons::paint(painter, QRect(QPoint(0, 0), size), m_glyph, _colorFor(mode));
    return result;
}

QIconEngine *IconEngine::clone() const
{
    return new IconEngine(m_glyph, m_color);
}

QString IconEngine::key() const
{
    return QStringLiteral("VelmoraIconEngine");
}

QColor IconEngine::_colorFor(QIcon::Mode mode) const
{
    QColor color = m_color;
    // Scales the colour's own opacity: an opaque colour drops to 0.4, a half transparent one to
    // 0.2.
    if (mode == QIcon::Disabled)
        color.setAlphaF(color.alphaF() * 0.4f);
    return color;
}
