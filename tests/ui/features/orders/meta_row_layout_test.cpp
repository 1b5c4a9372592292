/*
 * Checks how MetaRowLayout spreads items over lines, which items it cuts and which pieces of text
 * it hands out for drawing. The widths of the cases are worked out from the fixture's own fonts,
 * not written as numbers, so the breaks fall in the same places whatever font the platform
 * supplies. A layout is checked from both sides: items() gives text, rectangle and line of an
 * item, runs() the pieces as they are drawn.
 */
#include "ui/features/orders/meta_row_layout.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int LineHeight = 16;
constexpr int Spacing = 12;

// Starts from the application's font, so a QGuiApplication has to exist before the fixture is
// built. The size is set in pixels to be independent of the screen's resolution.
QFont captionFont(QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setWeight(weight);
    return font;
}

class MetaRowLayoutTest : public ::testing::Test
{
protected:
    // Reads m_items at the time of the call, so a test can replace the items first. The fixture is
    // built anew for each test, so such a change does not reach the next one.
    MetaRowLayout place(int width) const
    {
        return MetaRowLayout(m_items, m_label, m_value, width, LineHeight, Spacing);
    }

    /// The width an item takes when drawn whole: its label plain, its value emphasised.
    int widthOf(int item) const
    {
        const QString &text = m_items.at(item);
        // The label ends two characters after the first colon, with the colon and the blank: in
        // "BVS: Röntgen" the colon is at 3, the label is the first 5 characters and the value
        // starts at 5. The two parts are measured apart because the heavier value font has other
        // widths.
        const qsizetype colon = text.indexOf(u':');
        return QFontMetrics(m_label).horizontalAdvance(text.left(colon + 2))
               + QFontMetrics(m_value).horizontalAdvance(text.mid(colon + 2));
    }

    // Items of about the same width, so no two of them fit where only the widest fits.
    QStringList m_items{QStringLiteral("BVS: Röntgen Praxisraum 1"), QStringLiteral("Aufnahmedatum ab: 07.03.2026"),
                        QStringLiteral("Hinweis: OPG – nüchtern kommen")};
    QFont m_label = captionFont(QFont::Normal);
    QFont m_value = captionFont(QFont::DemiBold);
};

TEST_F(MetaRowLayoutTest, ItemsThatDoNotFitGoToTheNextLineAndOnlyAnItemWiderThanALineIsCut)
{
    const int w0 = widthOf(0);
    const int w1 = widthOf(1);
    const int w2 = widthOf(2);
    const int widest = std::max({w0, w1, w2});
    // The cases below hold only under these conditions. Two neighbours must not fit into the width
    // of the widest item, or "one per line" would be wrong, and the last item must fit where the
    // first two do, or "two fit exactly" would cut it.
    ASSERT_GT(w0 + Spacing + w1, widest);
    ASSERT_GT(w1 + Spacing + w2, widest);
    ASSERT_LE(w2, w0 + Spacing + w1);

    struct Case
    {
        const char *name;
        int width;
        // The line of each item, counted from 0.
        QList<int> lines;
        QList<bool> cut;
    };
    // Three items side by side need their widths and two gaps of 12, so 24 more than the text; one
    // pixel less sends the last item to the next line. One pixel below the widest item cuts that
    // item, and also another one that happens to be equally wide.
    const Case cases[] = {
        {"all side by side", w0 + w1 + w2 + 2 * Spacing, {0, 0, 0}, {false, false, false}},
        {"one pixel short", w0 + w1 + w2 + 2 * Spacing - 1, {0, 0, 1}, {false, false, false}},
        {"two fit exactly", w0 + Spacing + w1, {0, 0, 1}, {false, false, false}},
        {"one per line", widest, {0, 1, 2}, {false, false, false}},
        {"narrower than the widest", widest - 1, {0, 1, 2}, {w0 == widest, w1 == widest, w2 == widest}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MetaRowLayout layout = place(c.width);
        ASSERT_EQ(layout.items().size(), 3);
        // The last item is on the last line: {0, 0, 1} means 2 lines and a height of 32.
        EXPECT_EQ(layout.lineCount(), c.lines.last() + 1);
        EXPECT_EQ(layout.height(), layout.lineCount() * LineHeight);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const MetaRowLayout::Item &item = layout.items().at(i);
            // Cutting affects what is drawn, not the item, which keeps its whole text.
            EXPECT_EQ(item.text, m_items.at(i));
            EXPECT_EQ(item.rect.top(), c.lines.at(i) * LineHeight);
            EXPECT_EQ(item.rect.height(), LineHeight);
            EXPECT_GE(item.rect.left(), 0);
            // QRect::right() is the last column inside the rectangle, so a line of width 100 ends
            // at 99.
            EXPECT_LE(item.rect.right(), c.width - 1);
            EXPECT_EQ(item.cut, c.cut.at(i));
            EXPECT_EQ(layout.itemAt(item.rect.center()), i);
            // A whole item is drawn as its label and its emphasised value, side by side.
            QString drawn;
            for (const MetaRowLayout::Run &run : layout.runs()) {
                // A run does not name its item, so it is matched by its centre. The run at the
                // item's left edge is the label and must be plain; one that starts further right
                // is the value and must be emphasised.
                if (item.rect.contains(run.rect.center())) {
                    drawn += run.text;
                    EXPECT_EQ(run.emphasised, run.rect.left() > item.rect.left());
                }
            }
            if (!item.cut)
                EXPECT_EQ(drawn, m_items.at(i));
            else
                EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        }
        // Items on one line keep the spacing between them.
        for (int i = 1; i < 3; ++i) {
            // right() + 1 is the first free column after an item, and the next one starts 12
            // pixels beyond it. The first item of a line starts at 0, with no gap carried over.
            if (c.lines.at(i) == c.lines.at(i - 1))
                EXPECT_EQ(layout.items().at(i).rect.left(), layout.items().at(i - 1).rect.right() + 1 + Spacing);
            else
                EXPECT_EQ(layout.items().at(i).rect.left(), 0);
        }
    }
}

// The break is replaced for drawing, while the item itself keeps it, so the original text is still
// there to be shown in full.
TEST_F(MetaRowLayoutTest, LineBreaksInAnItemAreDrawnAsBlanks)
{
    m_items = {QStringLiteral("BVS: X"), QStringLiteral("Hinweis: Zeile eins\nZeile zwei")};
    const MetaRowLayout layout = place(2000);
    EXPECT_EQ(layout.lineCount(), 1);
    QString drawn;
    for (const MetaRowLayout::Run &run : layout.runs())
        drawn += run.text;
    // No blank between "X" and "Hinweis": the gap between two items is a matter of their
    // rectangles and not part of a run's text.
    EXPECT_EQ(drawn, QStringLiteral("BVS: XHinweis: Zeile eins Zeile zwei"));
    EXPECT_EQ(layout.items().last().text, m_items.last());
    EXPECT_FALSE(layout.items().last().cut);
}

} // namespace
