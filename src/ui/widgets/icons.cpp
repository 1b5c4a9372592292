/*
 * Turns glyph codepoints into icons and painted text. An icon made here holds an IconEngine, which
 * calls back into paint whenever the icon is drawn.
 */
#include "ui/widgets/icons.h"

#include "ui/widgets/icon_engine.h"
#include "ui/widgets/theme_fonts.h"

#include <QPainter>
#include <QRect>

#include <algorithm>

QIcon Icons::icon(Icon glyph, const QColor &color)
{
    // QIcon takes ownership of the engine.
    return QIcon(new IconEngine(glyph, color));
}

void Icons::paint(QPainter &painter, const QRect &rect, Icon glyph, const QColor &color)
{
    const int size = std::min(rect.width(), rect.height());
    // An empty rectangle has no valid pixel size for the font.
    if (size <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(static_cast<char16_t>(glyph))));
    painter.restore();
}

QFont Icons::font(int pixelSize)
{
    QFont font(ThemeFonts::iconFamily());
    font.setPixelSize(pixelSize);
    // Hinting would snap the glyph's outlines to whole pixels and shift it off centre.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Keeps Qt from taking a missing glyph from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}
