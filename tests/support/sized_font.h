#pragma once

#include <QFont>
#include <QGuiApplication>

namespace testing_support {

/// The application's font at `pixels` and `weight`, as the cards' fonts are made.
inline QFont sizedFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace testing_support
