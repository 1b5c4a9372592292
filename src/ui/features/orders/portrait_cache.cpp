#include "ui/features/orders/portrait_cache.h"

#include "foundation/log/log_service.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

PortraitCache::PortraitCache(int boxSide, BlockingIo io, QObject *parent)
    : QObject(parent)
    , m_boxSide(boxSide)
    , m_io(std::move(io))
{
}

QImage PortraitCache::portrait(const QString &key, const QByteArray &bytes)
{
    const auto found = m_entries.constFind(key);
    if (found != m_entries.constEnd() && _sameBytes(found->bytes, bytes))
        return found->image;

    Entry entry;
    entry.bytes = bytes;
    if (bytes.size() > MaximumBytes) {
        LogService::w(QStringLiteral("PortraitCache: portrait of order %1 not shown, %2 bytes are more than %3")
                          .arg(key)
                          .arg(bytes.size())
                          .arg(MaximumBytes));
        m_entries.insert(key, entry);
        return {};
    }
    entry.ticket = ++m_lastTicket;
    m_entries.insert(key, entry);
    ++m_decodes;
    _decode(key, bytes, entry.ticket);
    // A decode that was done at once has stored its picture already.
    return m_entries.value(key).image;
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

PortraitCache::Decoded PortraitCache::decode(const QByteArray &bytes, int side)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // The header's claim is read before any pixel: a damaged or hostile file that claims a
    // huge picture is refused without allocating it.
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty())
        return {};
    if (claimed.width() > MaximumSide || claimed.height() > MaximumSide)
        return {QImage(), true};
    reader.setAllocationLimit(64);
    const QSize covering = claimed.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(covering);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != covering)
        image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    return {image.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied), false};
}

QCoro::Task<> PortraitCache::_decode(QString key, QByteArray bytes, quint64 ticket)
{
    // Nobody awaits this task: a decode that fails leaves the initials.
    const QPointer<PortraitCache> self(this);
    const int side = m_boxSide;
    Decoded result;
    try {
        // A named task: GCC 12 destroys temporaries of a co_await expression twice.
        QCoro::Task<Decoded> decoding = m_io.run(QStringLiteral("decodePortrait ") + key,
                                                 [bytes, side] { return decode(bytes, side); });
        result = co_await std::move(decoding);
    } catch (...) {
    }
    if (!self)
        co_return;
    const auto found = self->m_entries.find(key);
    // Forgotten meanwhile, or new bytes arrived: this result answers for nothing shown.
    if (found == self->m_entries.end() || found->ticket != ticket)
        co_return;
    found->ticket = 0;
    found->image = result.image;
    if (result.tooLarge)
        LogService::w(QStringLiteral("PortraitCache: portrait of order %1 not shown, it is larger than %2 × %2 pixels")
                          .arg(key)
                          .arg(MaximumSide));
    Q_EMIT self->decoded(key);
}

bool PortraitCache::_sameBytes(const QByteArray &a, const QByteArray &b)
{
    // A row the list kept shares its bytes with the entry: no need to compare them.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
