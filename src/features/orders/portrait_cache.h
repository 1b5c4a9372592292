#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

/// Decoded portraits of the orders, each decoded once per order and portrait bytes and
/// already scaled to the box while decoding, so painting never decodes. A portrait that does
/// not decode, or whose header claims more pixels than a portrait can sensibly have, gives a
/// null image (the card then shows the initials).
class PortraitCache
{
public:
    /// Largest width or height a portrait may claim.
    static constexpr int MaximumSide = 8000;

    /// `boxSide`: the side in device pixels of the square the portrait fills.
    explicit PortraitCache(int boxSide);

    /// The portrait of order `key` filling the box (cut to a square from its centre), or a
    /// null image.
    QImage portrait(const QString &key, const QByteArray &bytes);
    /// Forgets the portraits of orders not in `keys`.
    void retain(const QSet<QString> &keys);
    /// How many decodes ran so far.
    int decodeCount() const { return m_decodes; }

    /// Decodes `bytes` scaled to cover a square of `side` pixels and cut to it.
    static QImage decode(const QByteArray &bytes, int side);

private:
    struct Entry
    {
        size_t hash = 0;
        QImage image;
    };

    int m_boxSide;
    QHash<QString, Entry> m_entries;
    int m_decodes = 0;
};
