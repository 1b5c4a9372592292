/*
 * Checks that PortraitCache turns encoded picture bytes into square images of the box size and
 * reuses the result for the same order and bytes. The pictures are encoded in memory by the
 * helper, and decodeCount shows whether a call was answered from the cache.
 */
#include "features/orders/portrait_cache.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PortraitCacheTest, DecodesOncePerOrderAndPortraitToTheBoxSize)
{
    PortraitCache cache(64);
    const QByteArray wide = png(300, 150, Qt::red);
    const QImage first = cache.portrait(QStringLiteral("a"), wide);
    EXPECT_EQ(first.size(), QSize(64, 64));
    EXPECT_EQ(first.pixelColor(32, 32), QColor(Qt::red));
    cache.portrait(QStringLiteral("a"), wide);
    EXPECT_EQ(cache.decodeCount(), 1);

    // New bytes for the same order are decoded again; another order has its own entry.
    const QImage changed = cache.portrait(QStringLiteral("a"), png(20, 40, Qt::blue));
    EXPECT_EQ(changed.size(), QSize(64, 64));
    // Scaled to fit and centred, a 20 × 40 picture would cover x from 16 to 48, so blue at x = 10
    // shows that the box is filled without margins.
    EXPECT_EQ(changed.pixelColor(10, 10), QColor(Qt::blue));
    cache.portrait(QStringLiteral("b"), wide);
    EXPECT_EQ(cache.decodeCount(), 3);

    // This drops the entry of "a", so "b" still comes from the cache and "a" alone raises the
    // count from 3 to 4.
    cache.retain({QStringLiteral("b")});
    cache.portrait(QStringLiteral("b"), wide);
    cache.portrait(QStringLiteral("a"), wide);
    EXPECT_EQ(cache.decodeCount(), 4);
}

TEST(PortraitCacheTest, UndecodableOrOversizedPortraitsGiveNoImage)
{
    const QByteArray cases[] = {
        QByteArray("not a picture"),
        png(10, 10, Qt::green).left(40),
        // A valid header claiming 100000 × 100000 pixels, without the pixels.
        QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, '\x7f'),
    };
    for (const QByteArray &bytes : cases)
        EXPECT_TRUE(PortraitCache::decode(bytes, 64).isNull()) << bytes.left(20).toStdString();
    // Four pixels of three bytes need exactly these 12 bytes, which proves the P6 format itself is
    // readable.
    EXPECT_FALSE(PortraitCache::decode(QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\x7f'), 64).isNull());
}

} // namespace
