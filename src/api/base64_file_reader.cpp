/*
 * Each call of next reads one chunk into m_raw, checks the running total against the announced
 * size and encodes the whole groups of three through Base64Encoder. Bytes short of a group wait at
 * the front of m_raw for the next call. The end and a failure both close the file, so a further
 * call only returns an error.
 */
#include "api/base64_file_reader.h"

#include "api/base64_encoder.h"

#include <cstring>

Base64FileReader::Base64FileReader(QString path, qint64 size)
    : m_path(std::move(path))
    , m_size(size)
    , m_raw(ChunkBytes, Qt::Uninitialized)
{
}

Base64FileReader::Piece Base64FileReader::next(QByteArray text)
{
    if (!m_file) {
        m_file = std::make_unique<QFile>(m_path);
        // Unbuffered: the bytes go straight into m_raw.
        if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return _fail(m_file->errorString());
    }
    if (!m_file->isOpen())
        return _fail(QStringLiteral("read past the end"));
    const qint64 got = m_file->read(m_raw.data() + m_carried, ChunkBytes - m_carried);
    if (got < 0)
        return _fail(m_file->errorString());
    m_read += got;
    if (m_read > m_size)
        return _fail(QStringLiteral("file grew while it was sent"));
    const bool atEnd = got == 0 || m_read == m_size;
    // An empty file passes: 0 bytes read match size 0, which gives an empty last piece.
    if (atEnd && m_read != m_size)
        return _fail(QStringLiteral("file shrank while it was sent"));
    const qint64 have = m_carried + got;
    // A short read leaves a remainder that is encoded with the next piece.
    const qint64 whole = atEnd ? have : have - have % 3;
    text.resize((whole + 2) / 3 * 4);
    encode(m_raw.constData(), whole, text.data());
    m_carried = have - whole;
    // After a first read of 1000 bytes, 999 are encoded and one moves to the front; the next read
    // continues behind it.
    std::memmove(m_raw.data(), m_raw.constData() + whole, static_cast<size_t>(m_carried));
    if (atEnd)
        m_file->close();
    return {std::move(text), atEnd, {}};
}

void Base64FileReader::encode(const char *from, qint64 size, char *to)
{
    Base64Encoder::encode(from, size, to);
}

Base64FileReader::Piece Base64FileReader::_fail(const QString &error)
{
    if (m_file)
        m_file->close();
    return {{}, false, error};
}
