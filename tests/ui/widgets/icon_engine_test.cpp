/*
 * Renders icons to images and measures them with coverage(): how many pixels are painted, how
 * strong the strongest is, and whether the opaque ones have the asked colour. Two tests go through
 * the QIcon that Icons::icon() returns, the third calls the engine and its clone directly.
 */
#include "ui/widgets/icon_engine.h"

#include "ui/widgets/icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Starts out as the result for a blank image, so colourMatches is also true when nothing was
// painted; tests need painted or maxAlpha beside it.
struct Coverage
{
    int painted = 0;
    int maxAlpha = 0;
    bool colourMatches = true;
};

Coverage coverage(const QImage &source, const QColor &color)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++result.painted;
            result.maxAlpha = std::max(result.maxAlpha, qAlpha(pixel));
            // Antialiased edge pixels are left out, as rounding under partial alpha can shift
            // their colour.
            if (qAlpha(pixel) == 255 && QColor(pixel).rgb() != color.rgb())
                result.colourMatches = false;
        }
    }
    return result;
}

TEST(IconEngineTest, PixmapHasTheAskedSizeAtEachPixelRatio)
{
    const QColor color(0x45, 0x4C, 0x99);
    const QIcon icon = Icons::icon(Icon::Settings, color);
    const struct
    {
        int size;
        qreal ratio;
        // Size times ratio, for example 16 at 1.25 gives 20 and 24 at 1.5 gives 36.
        int devicePixels;
    } cases[] = {{14, 1.0, 14}, {14, 2.0, 28}, {16, 1.25, 20}, {24, 1.5, 36}};
    for (const auto &c : cases) {
        const QPixmap pixmap = icon.pixmap(QSize(c.size, c.size), c.ratio);
        EXPECT_EQ(pixmap.size(), QSize(c.devicePixels, c.devicePixels)) << c.size << "@" << c.ratio;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
        const Coverage painted = coverage(pixmap.toImage(), color);
        // Asks for more pixels than one row holds, so a single stray line would not pass: above 28
        // of the 784 in a 28 by 28 image.
        EXPECT_GT(painted.painted, c.devicePixels) << c.size << "@" << c.ratio;
        EXPECT_EQ(painted.maxAlpha, 255);
        EXPECT_TRUE(painted.colourMatches);
    }
}

TEST(IconEngineTest, DisabledIconIsFaded)
{
    const QColor color(0x1B, 0x1B, 0x1F);
    const QIcon icon = Icons::icon(Icon::Delete, color);
    const Coverage normal = coverage(icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage(), color);
    const Coverage disabled = coverage(icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage(), color);
    EXPECT_EQ(normal.maxAlpha, 255);
    // Rules out an empty image, whose maxAlpha of 0 would pass the next check.
    EXPECT_GT(disabled.painted, 0);
    EXPECT_LT(disabled.maxAlpha, 128);
}

TEST(IconEngineTest, PaintsThroughAPainterAndClonesItsGlyph)
{
    const QColor color(0x2F, 0x7A, 0x4D);
    IconEngine engine(Icon::CheckCircle, color);
    std::unique_ptr<QIconEngine> copy(engine.clone());

    QImage direct(32, 32, QImage::Format_ARGB32);
    direct.fill(Qt::transparent);
    QImage cloned = direct;
    {
        QPainter painter(&direct);
        engine.paint(&painter, direct.rect(), QIcon::Normal, QIcon::Off);
    }
    {
        QPainter painter(&cloned);
        copy->paint(&painter, cloned.rect(), QIcon::Normal, QIcon::Off);
    }
    const Coverage painted = coverage(direct, color);
    EXPECT_GT(painted.painted, 32);
    EXPECT_TRUE(painted.colourMatches);
    EXPECT_EQ(direct, cloned);
}

} // namespace
