#pragma once

#include "foundation/platform/blocking_io.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

/// Decoded portraits of the orders, decoded on the I/O pool so that painting never decodes:
/// the first ask for an order's portrait (or for new bytes of it) starts the decode and
/// gives a null image, and `decoded` tells when the picture is there. Each is scaled to the
/// box while decoding. A portrait that does not decode, or that is larger than a portrait can
/// sensibly be, stays a null image (the card then shows the initials); a too large one is
/// reported once in the log.
class PortraitCache : public QObject
{
    Q_OBJECT

public:
    /// Largest width or height a portrait may have.
    static constexpr int MaximumSide = 4096;
    /// Largest portrait file.
    static constexpr qsizetype MaximumBytes = 8 * 1024 * 1024;

    /// What decoding gave: the picture, or a null image and whether it was refused for size.
    struct Decoded
    {
        QImage image;
        bool tooLarge = false;
    };

    /// `boxSide`: the side in device pixels of the square the portrait fills; `io` runs the
    /// decodes (the call is named "decodePortrait <key>").
    explicit PortraitCache(int boxSide, BlockingIo io = BlockingIo(), QObject *parent = nullptr);

    /// The decoded portrait of order `key` with these `bytes` (cut to a square from its
    /// centre), or a null image while it is decoded or when it cannot be.
    QImage portrait(const QString &key, const QByteArray &bytes);
    /// Forgets the portraits of orders not in `keys`.
    void retain(const QSet<QString> &keys);
    /// How many decodes were started so far.
    int decodeCount() const { return m_decodes; }

    /// Decodes `bytes` scaled to cover a square of `side` pixels and cut to it.
    static Decoded decode(const QByteArray &bytes, int side);

Q_SIGNALS:
    /// The portrait of order `key` was decoded (its picture may be null when it could not be).
    void decoded(const QString &key);

private:
    struct Entry
    {
        QByteArray bytes;
        QImage image;
        /// Which decode the entry waits for; 0 once it has its result.
        quint64 ticket = 0;
    };

    QCoro::Task<> _decode(QString key, QByteArray bytes, quint64 ticket);
    static bool _sameBytes(const QByteArray &a, const QByteArray &b);

    int m_boxSide;
    BlockingIo m_io;
    QHash<QString, Entry> m_entries;
    quint64 m_lastTicket = 0;
    int m_decodes = 0;
};
