/*
 * Looks a text up under its font and measures it only when it is missing. The fonts are searched
 * one after another, the texts of a font by hash.
 */
#include "ui/features/orders/text_widths.h"

#include <QFontMetrics>

#include <algorithm>
#include <iterator>

TextWidths::TextWidths(int capacity)
    : m_capacity(capacity)
{
}

int TextWidths::width(const QFont &font, const QString &text)
{
    auto perFont = std::find_if(m_fonts.begin(), m_fonts.end(), [&font](const PerFont &kept) { return kept.font == font; });
    if (perFont != m_fonts.end()) {
        const auto found = perFont->widths.constFind(text);
        if (found != perFont->widths.constEnd())
            return *found;
    }
    ++m_measures;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // The limit counts texts over all fonts together. Clearing invalidates `perFont`, so it is set
    // to the end and the font is added again below.
    if (m_kept >= m_capacity) {
        m_fonts.clear();
        m_kept = 0;
        perFont = m_fonts.end();
    }
    if (perFont == m_fonts.end()) {
        m_fonts.push_back({font, {}});
        perFont = std::prev(m_fonts.end());
    }
    perFont->widths.insert(text, width);
    ++m_kept;
    return width;
}
