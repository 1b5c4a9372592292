#pragma once

#include "ui/widgets/icon.h"

#include <QColor>
#include <QFont>
#include <QIcon>

class QPainter;
class QRect;

/// Draws the glyphs of the icon font: any size, any colour, sharp at any scale.
class Icons
{
public:
    /// An icon that paints the glyph in the colour at whatever size and pixel ratio is asked.
    static QIcon icon(Icon glyph, const QColor &color);
    /// Paints the glyph centred in the rectangle, as large as its shorter side.
    static void paint(QPainter &painter, const QRect &rect, Icon glyph, const QColor &color);
    /// The icon font at a size in pixels.
    static QFont font(int pixelSize);
};
