/*
 * Checks that the embedded fonts are known to Qt's font database and that the helpers return fonts
 * with the requested family and pixel size.
 */
#include "ui/widgets/theme_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(ThemeFontsTest, EmbeddedFontsAreRegistered)
{
    EXPECT_EQ(ThemeFonts::bodyFamily(), QStringLiteral("Inter"));
    EXPECT_EQ(ThemeFonts::iconFamily(), QStringLiteral("Material Icons"));
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(ThemeFonts::bodyFamily()));
    EXPECT_TRUE(families.contains(ThemeFonts::iconFamily()));
}

TEST(ThemeFontsTest, BodyFontResolvesToInterInPixels)
{
    const QFont font = ThemeFonts::body(13);
    EXPECT_EQ(font.pixelSize(), 13);
    // QFont::family() only repeats the requested name, while QFontInfo names the font actually
    // matched, so a silent fallback would show up here.
    EXPECT_EQ(QFontInfo(font).family(), ThemeFonts::bodyFamily());
}

TEST(ThemeFontsTest, MonospaceIsConsolasOrTheSystemFixedFont)
{
    const QFont font = ThemeFonts::monospace(12);
    EXPECT_EQ(font.pixelSize(), 12);
    // The expected family is worked out on the running machine, so the test holds with and without
    // Consolas installed.
    const QString expected = QFontDatabase::hasFamily(QStringLiteral("Consolas"))
                                 ? QStringLiteral("Consolas")
                                 : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(font.family(), expected);
}

} // namespace
