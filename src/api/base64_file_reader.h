#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

/// Reads a file piece by piece as its Base64 text, so that an image answer is encoded off
/// the event loop and never held whole. The file must keep the size it had when the answer
/// announced its length. One call at a time; the calls may come from different threads.
class Base64FileReader
{
public:
    /// Bytes of the file per piece; a multiple of 3, so the pieces' texts join without padding.
    /// Large enough that handing a piece between the threads costs little beside encoding it,
    /// and that the socket gets half a MiB per write and per turn of the event loop.
    static constexpr qint64 ChunkBytes = 384 * 1024;
    /// The longest text of a piece.
    static constexpr qint64 TextBytes = ChunkBytes / 3 * 4;

    struct Piece
    {
        QByteArray text;
        /// The file's last piece: nothing follows.
        bool last = false;
        /// Why the file cannot be sent as announced; `text` is then empty.
        QString error;
    };

    Base64FileReader(QString path, qint64 size);

    /// Reads and encodes the next piece into `text`, which should hold `TextBytes` already:
    /// the piece then lives in memory of the thread that made `text`. A thread's own heap is
    /// not handed back to the system once freed (see FreedMemory), so the event loop makes the
    /// buffers and a pool thread only fills them.
    Piece next(QByteArray text = {});

    const QString &path() const { return m_path; }

    /// Writes the Base64 text of `size` bytes at `to`, which holds 4·⌈size/3⌉ bytes.
    static void encode(const char *from, qint64 size, char *to);

private:
    Piece _fail(const QString &error);

    QString m_path;
    qint64 m_size;
    // Made by the first call, so it belongs to the thread that reads it.
    std::unique_ptr<QFile> m_file;
    qint64 m_read = 0;
    QByteArray m_raw;
    /// Bytes at the start of `m_raw` left over from a short read.
    qint64 m_carried = 0;
};
