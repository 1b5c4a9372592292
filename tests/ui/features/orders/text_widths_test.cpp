/*
 * Checks a cache of text widths against QFontMetrics, using its count of real measurements to tell
 * a stored answer from a new one. The key is the font's value together with the text, and a full
 * cache is emptied.
 */
#include "ui/features/orders/text_widths.h"

#include "support/sized_font.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

using testing_support::sizedFont;

TEST(TextWidthsTest, MeasuresEachTextOncePerFontAsTheFontMetricsDo)
{
    TextWidths widths;
    const QFont plain = sizedFont(12);
    const QFont bold = sizedFont(12, QFont::DemiBold);
    const QString texts[] = {QStringLiteral("BVS: "), QStringLiteral("Röntgen Praxisraum 1"), QString()};
    for (const QString &text : texts) {
        EXPECT_EQ(widths.width(plain, text), QFontMetrics(plain).horizontalAdvance(text));
        EXPECT_EQ(widths.width(bold, text), QFontMetrics(bold).horizontalAdvance(text));
    }
    // Three texts in two fonts. The empty text counts too, and its width of 0 has to be kept like
    // any other, or the loop below would measure it again.
    EXPECT_EQ(widths.measureCount(), 6);
    // Asked again, also with an equal font made anew, nothing is measured.
    for (const QString &text : texts)
        EXPECT_EQ(widths.width(sizedFont(12), text), QFontMetrics(plain).horizontalAdvance(text));
    EXPECT_EQ(widths.measureCount(), 6);
    // The same text in a larger font is its own entry.
    const int small = widths.width(plain, QStringLiteral("WWW"));
    const QFont large = sizedFont(24);
    EXPECT_EQ(widths.width(large, QStringLiteral("WWW")), QFontMetrics(large).horizontalAdvance(QStringLiteral("WWW")));
    EXPECT_GT(widths.width(large, QStringLiteral("WWW")), small);
}

TEST(TextWidthsTest, ForgetsEverythingOnceItsCapacityIsReached)
{
    // Room for two texts, so the counts run: a and b make 2, a again is a hit, c makes 3, and the
    // forgotten a makes 4.
    TextWidths widths(2);
    const QFont plain = sizedFont(12);
    widths.width(plain, QStringLiteral("a"));
    widths.width(plain, QStringLiteral("b"));
    widths.width(plain, QStringLiteral("a"));
    EXPECT_EQ(widths.measureCount(), 2);
    widths.width(plain, QStringLiteral("c")); // the third text: a and b are forgotten
    widths.width(plain, QStringLiteral("c"));
    EXPECT_EQ(widths.measureCount(), 3);
    widths.width(plain, QStringLiteral("a"));
    EXPECT_EQ(widths.measureCount(), 4);
}

} // namespace
