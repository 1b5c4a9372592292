#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class TextWidths;

/// Where the items of a card's meta line go: side by side with `spacing` between them, an
/// item that does not fit behind the others starts the next line, so no item is dropped.
/// Only an item wider than a whole line is cut with an ellipsis. Each item is drawn in two
/// runs, its label plain and its value emphasised (OrderCardText::splitMetaItem). Rectangles
/// are relative to the top left of the meta area; the texts are already on one line.
class MetaRowLayout
{
public:
    /// One piece of text to draw, cut to its rectangle.
    struct Run
    {
        QString text;
        QRect rect;
        bool emphasised;
    };
    /// One item: its whole text, the area of its runs and whether it was cut.
    struct Item
    {
        QString text;
        QRect rect;
        bool cut;
    };

    /// `widths`, when given, measures the texts (and keeps what it measured).
    MetaRowLayout(const QStringList &items, const QFont &labelFont, const QFont &valueFont, int width,
                  int lineHeight, int spacing, TextWidths *widths = nullptr);

    /// At least one.
    int lineCount() const { return m_lineCount; }
    int height() const { return m_lineCount * m_lineHeight; }
    const QList<Run> &runs() const { return m_runs; }
    const QList<Item> &items() const { return m_items; }
    /// The position of the item whose area holds `point`, or -1.
    int itemAt(const QPoint &point) const;

private:
    int m_lineHeight;
    int m_lineCount = 1;
    QList<Run> m_runs;
    QList<Item> m_items;
};
