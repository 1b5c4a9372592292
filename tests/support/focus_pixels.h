#pragma once

#include "ui/widgets/theme.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace testing_support {

/// Whether a pixel shows the colour, allowing for the smoothing of a rounded edge.
inline bool looksLike(const QColor &color, const QColor &expected)
{
    return std::abs(color.red() - expected.red()) <= 24 && std::abs(color.green() - expected.green()) <= 24
           && std::abs(color.blue() - expected.blue()) <= 24;
}

/// Whether a pixel shows the accent.
inline bool isAccent(const QColor &color)
{
    return looksLike(color, Theme().accent);
}

/// The pixel 1 px left of the control's left edge, halfway down, in a picture of `around`
/// (an ancestor of the control, or the control itself with `local` shapes).
inline QColor pixelLeftOf(QWidget &around, const QRect &shapeInAround)
{
    const QImage shot = around.grab().toImage();
    return shot.pixelColor(shapeInAround.left() - 1, shapeInAround.center().y());
}

} // namespace testing_support
