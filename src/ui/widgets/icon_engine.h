#pragma once

#include "ui/widgets/icon.h"

#include <QColor>
#include <QIconEngine>

/// Paints one glyph of the icon font in one colour, at the size and device pixel ratio asked
/// for, so icons stay sharp at 125–200 % scaling. Disabled icons are drawn faded.
class IconEngine : public QIconEngine
{
public:
    IconEngine(Icon glyph, const QColor &color);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    QColor _colorFor(QIcon::Mode mode) const;

    Icon m_glyph;
    QColor m_color;
};
