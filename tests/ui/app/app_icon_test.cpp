/*
 * Renders the program's icon at each of its sizes and counts pixels to show that mark and ground
 * stay distinguishable.
 */
#include "ui/app/app_icon.h"
#include "ui/widgets/theme.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Counts exact matches only; pixels blended at an edge belong to neither colour.
qsizetype countPixels(const QImage &image, QRgb color)
{
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color ? 1 : 0;
    return count;
}

TEST(AppIconTest, HoldsEverySizeFrom16To256WithTheMarkOnTheAccentInEach)
{
    const QList<int> sizes{16, 24, 32, 48, 64, 128, 256};
    const QIcon icon = AppIcon::build();

    QList<QSize> available = icon.availableSizes();
    // Sorted by width, so the comparison does not depend on the order in which the icon lists its
    // sizes.
    std::sort(available.begin(), available.end(),
              [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
    QList<QSize> expected;
    for (const int size : sizes)
        expected.append(QSize(size, size));
    ASSERT_EQ(available, expected);

    const QRgb accent = Theme().accent.rgb();
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    for (const int size : sizes) {
        SCOPED_TRACE(size);
        const QImage image = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        // QIcon may hand out a smaller pixmap than asked for, which would spoil the counts below.
        ASSERT_EQ(image.size(), QSize(size, size));
        const qsizetype area = qsizetype(size) * size;
        // Both the ground and the mark have to survive the smallest sizes, not just blur into
        // each other.
        EXPECT_GE(countPixels(image, accent), area / 4);
        // At 16 × 16 the area is 256, so at least 64 pixels must be accent and 32 white.
        EXPECT_GE(countPixels(image, white), area / 8);
        // The rounded corners leave the outermost pixel (nearly) clear.
        EXPECT_LT(qAlpha(image.pixel(0, 0)), 128);
        EXPECT_LT(qAlpha(image.pixel(size - 1, size - 1)), 128);
    }
}

} // namespace
