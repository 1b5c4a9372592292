/*
 * Places the items in a single pass, carrying a line number and the x where the next item starts.
 * Each item is flattened to one line, split into label and value, measured, wrapped if needed and
 * stored both as runs for drawing and as one area for `itemAt`.
 */
#include "ui/features/orders/meta_row_layout.h"

#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/text_widths.h"

#include <QFontMetrics>

MetaRowLayout::MetaRowLayout(const QStringList &items, const QFont &labelFont, const QFont &valueFont, int width,
                             int lineHeight, int spacing, TextWidths *widths)
    : m_lineHeight(lineHeight)
{
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics valueMetrics(valueFont);
    const auto measure = [widths](const QFont &font, const QFontMetrics &metrics, const QString &text) {
        return widths ? widths->width(font, text) : metrics.horizontalAdvance(text);
    };
    int line = 0;
    int x = 0;
    for (const QString &whole : items) {
        const QString item = OrderCardText::oneLine(whole);
        const OrderCardText::MetaPart part = OrderCardText::splitMetaItem(item);
        const int labelWidth = measure(labelFont, labelMetrics, part.label);
        const int valueWidth = measure(valueFont, valueMetrics, part.value);
        // Without `x > 0`, an item wider than the line would leave an empty line above itself.
        // With width 100 and spacing 10, items of 60 and 40 do not share a line: the second would
        // end at 70 + 40 = 110.
        if (x > 0 && x + labelWidth + valueWidth > width) {
            ++line;
            x = 0;
        }
        const int top = line * lineHeight;
        const int room = std::max(0, width - x);
        const bool cut = labelWidth + valueWidth > room;
        QString label = part.label;
        QString value = part.value;
        int labelShown = labelWidth;
        int valueShown = valueWidth;
        if (cut) {
            // The label takes the room first and the value gets what is left, so a very long label
            // can push the value out entirely.
            label = labelMetrics.elidedText(part.label, Qt::ElideRight, room);
            labelShown = std::min(labelMetrics.horizontalAdvance(label), room);
            value = valueMetrics.elidedText(part.value, Qt::ElideRight, room - labelShown);
            valueShown = value.isEmpty() ? 0 : std::min(valueMetrics.horizontalAdvance(value), room - labelShown);
        }
        if (!label.isEmpty())
            m_runs.append({label, QRect(x, top, labelShown, lineHeight), false});
        if (!value.isEmpty())
            m_runs.append({value, QRect(x + labelShown, top, valueShown, lineHeight), true});
        m_items.append({whole, QRect(x, top, labelShown + valueShown, lineHeight), cut});
        // A cut item fills its line; the next one starts below.
        x = cut ? width : x + labelShown + valueShown + spacing;
    }
    // Without items `line` stays 0, which still counts as one line.
    m_lineCount = line + 1;
}

int MetaRowLayout::itemAt(const QPoint &point) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).rect.contains(point))
            return i;
    }
    return -1;
}
