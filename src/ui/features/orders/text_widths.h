#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <vector>

/// Widths of texts drawn on one line, measured once per font and text. The labels and many
/// values of the cards' meta lines repeat from card to card (system names, dates, hints),
/// and measuring, which shapes the text, is the costly part of laying a list out. Once
/// `capacity` texts are kept, everything is forgotten and measured anew.
class TextWidths
{
public:
    static constexpr int DefaultCapacity = 4096;

    explicit TextWidths(int capacity = DefaultCapacity);

    /// What QFontMetrics(font).horizontalAdvance(text) gives.
    int width(const QFont &font, const QString &text);
    /// How many texts were measured so far.
    int measureCount() const { return m_measures; }

private:
    struct PerFont
    {
        QFont font;
        QHash<QString, int> widths;
    };

    int m_capacity;
    int m_kept = 0;
    int m_measures = 0;
    std::vector<PerFont> m_fonts;
};
