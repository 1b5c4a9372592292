/*
 * Decodes portraits into square images and keeps them by key together with a hash of their bytes.
 * Changed bytes under a known key are decoded again and replace the entry. Failed decodes are kept
 * too, as null images, so the same bad bytes are not tried twice. Entries stay until retain is
 * called without their key.
 */
#include "features/orders/portrait_cache.h"

#include <QBuffer>
#include <QImageReader>

PortraitCache::PortraitCache(int boxSide)
    : m_boxSide(boxSide)
{
}

QImage PortraitCache::portrait(const QString &key, const QByteArray &bytes)
{
    const size_t hash = qHash(bytes);
    const auto found = m_entries.constFind(key);
    if (found != m_entries.constEnd() && found->hash == hash)
        return found->image;
    ++m_decodes;
    QImage image = decode(bytes, m_boxSide);
    m_entries.insert(key, {hash, image});
    return image;
}

void PortraitCache::retain(const QSet<QString> &keys)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}

QImage PortraitCache::decode(const QByteArray &bytes, int side)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // The header's claim is read before any pixel: a damaged or hostile file that claims a
    // huge picture is refused without allocating it.
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() || claimed.width() > MaximumSide || claimed.height() > MaximumSide)
        return {};
    reader.setAllocationLimit(64);
    // Covers the square and crops the overhang: for side 100, a 200x400 picture becomes 100x200
    // and loses 50 rows at top and bottom.
    const QSize covering = claimed.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(covering);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != covering)
        image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return image.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
