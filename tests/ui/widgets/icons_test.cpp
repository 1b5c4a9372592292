/*
 * Draws glyphs of the icon font onto transparent canvases through render() and inspects the
 * pixels. Checks that the font holds the listed glyphs, that painting stays inside the given
 * rectangle and in the given colour, and that different glyphs give different images.
 */
#include "ui/widgets/icons.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Paints on a clear canvas that may be larger than rect, so paint that strays outside leaves alpha
// above 0 where a test can find it. The painter is ended before the image is handed out.
QImage render(Icon glyph, const QColor &color, const QRect &rect, QSize canvas)
{
    QImage image(canvas, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Icons::paint(painter, rect, glyph, color);
    painter.end();
    return image;
}

TEST(IconsTest, EveryGlyphIsInTheFont)
{
    // Kept by hand: a glyph added to Icon is checked here once it is listed.
    const Icon glyphs[] = {Icon::Home, Icon::List, Icon::Assignment, Icon::Dns, Icon::Computer,
                           Icon::Help, Icon::MenuBook, Icon::Article, Icon::Description, Icon::Settings,
                           Icon::Menu, Icon::Refresh, Icon::FolderOpen, Icon::Send, Icon::Download,
                           Icon::Delete, Icon::MoreVert, Icon::CheckCircle, Icon::Error, Icon::Warning,
                           Icon::Info, Icon::Close, Icon::Visibility, Icon::VisibilityOff, Icon::Today,
                           Icon::PhotoLibrary, Icon::Autorenew, Icon::ChevronRight, Icon::ErrorOutline,
                           Icon::Circle, Icon::Check};
    // The value of an Icon is the glyph's code point, and the cast to char16_t holds for values up
    // to 0xFFFF.
    const QFontMetrics metrics(Icons::font(24));
    for (const Icon glyph : glyphs)
        EXPECT_TRUE(metrics.inFont(QChar(static_cast<char16_t>(glyph))))
            << std::hex << static_cast<int>(glyph);
}

TEST(IconsTest, PaintsTheGlyphInItsColourInsideTheRectOnly)
{
    const struct
    {
        Icon glyph;
        QColor color;
        QRect rect;
    } cases[] = {
        {Icon::Home, QColor(0x45, 0x4C, 0x99), QRect(16, 16, 32, 32)},
        {Icon::Refresh, QColor(0xA4, 0x1C, 0x2B), QRect(4, 10, 14, 14)},
        {Icon::CheckCircle, QColor(0x2F, 0x7A, 0x4D), QRect(20, 8, 40, 24)},
    };
    for (const auto &c : cases) {
        const QImage image = render(c.glyph, c.color, c.rect, QSize(64, 48));
        int painted = 0;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                // ASSERT stops the test at the first stray pixel instead of reporting them by the
                // hundred.
                ASSERT_TRUE(c.rect.contains(x, y)) << "painted outside at " << x << "," << y;
                ++painted;
                if (qAlpha(pixel) == 255) {
                    ++opaque;
                    EXPECT_EQ(QColor(pixel).rgb(), c.color.rgb()) << x << "," << y;
                }
            }
        }
        EXPECT_GT(painted, c.rect.width()) << std::hex << static_cast<int>(c.glyph);
        EXPECT_GT(opaque, 0) << std::hex << static_cast<int>(c.glyph);
    }
}

TEST(IconsTest, DifferentGlyphsRenderDifferently)
{
    const QRect rect(0, 0, 24, 24);
    const QColor color(Qt::black);
    const QImage home = render(Icon::Home, color, rect, rect.size());
    EXPECT_NE(home, render(Icon::Refresh, color, rect, rect.size()));
    EXPECT_NE(home, render(Icon::Settings, color, rect, rect.size()));
    // The same glyph rendered twice must give equal images; otherwise the differences above would
    // prove nothing about the glyphs.
    EXPECT_EQ(home, render(Icon::Home, color, rect, rect.size()));
}

} // namespace
