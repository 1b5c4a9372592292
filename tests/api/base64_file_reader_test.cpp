/*
 * Checks that a file read piece by piece gives the same Base64 as encoding its bytes in one go,
 * and that a file which is missing or differs from its announced size ends in an error. The
 * fixture writes a file of known bytes, and `readAll` then calls `next` until a piece is the last
 * or carries an error. Sizes are chosen around `ChunkBytes`, where the number of pieces changes.
 */
#include "api/base64_file_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 Chunk = Base64FileReader::ChunkBytes;

// Reproducible bytes. Without the `i / 7` term they would repeat every 256 bytes, and pieces
// swapped or read twice could go unnoticed.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

class Base64FileReaderTest : public ::testing::Test
{
protected:
    // Each call replaces the same file. `file` is closed, and so flushed, on return, before a
    // reader opens the path.
    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("image.png"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    /// Every piece until the last or a failure; the pieces' texts joined.
    static QByteArray readAll(Base64FileReader &reader, QStringList *errors = nullptr, int *pieces = nullptr)
    {
        QByteArray text;
        // The bound turns a reader that never reports its last piece into a failure instead of an
        // endless loop.
        for (int count = 1; count < 10'000; ++count) {
            // As the server calls it: with a buffer of full size, whatever the piece's length.
            const Base64FileReader::Piece piece = reader.next(QByteArray(Base64FileReader::TextBytes, '?'));
            if (!piece.error.isEmpty()) {
                if (errors)
                    errors->append(piece.error);
                return text;
            }
            text += piece.text;
            if (piece.last) {
                if (pieces)
                    *pieces = count;
                return text;
            }
        }
        ADD_FAILURE() << "no last piece";
        return text;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST(Base64FileReaderEncodeTest, WritesWhatQtWrites)
{
    // The length 5 is given because the literal starts with a zero byte, where a plain C string
    // would end.
    const QByteArray bytes = pattern(300) + QByteArray("\x00\xff\xfe\x80\x7f", 5);
    for (qsizetype size = 0; size <= bytes.size(); ++size) {
        const QByteArray input = bytes.left(size);
        QByteArray text((size + 2) / 3 * 4, '?');
        Base64FileReader::encode(input.constData(), size, text.data());
        EXPECT_EQ(text, input.toBase64()) << size;
    }
}

TEST_F(Base64FileReaderTest, PiecesJoinToTheFilesBase64)
{
    const struct
    {
        qint64 size;
        // One piece per started chunk, but at least one: an empty file still yields a last piece,
        // and exactly `Chunk` bytes yield no empty second one.
        int pieces;
    } cases[] = {
        {0, 1}, {1, 1}, {2, 1}, {3, 1}, {Chunk - 1, 1}, {Chunk, 1}, {Chunk + 1, 2}, {3 * Chunk + 2, 4},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.size);
        const QByteArray bytes = pattern(testCase.size);
        Base64FileReader reader(write(bytes), testCase.size);
        QStringList errors;
        int pieces = 0;
        EXPECT_EQ(readAll(reader, &errors, &pieces), bytes.toBase64());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(pieces, testCase.pieces);
    }
}

TEST_F(Base64FileReaderTest, AFileThatNoLongerHasItsAnnouncedSizeFails)
{
    const struct
    {
        qint64 announced;
        qint64 actual;
        const char *error;
    } cases[] = {
        {Chunk + 10, Chunk + 9, "file shrank while it was sent"},
        {10, 0, "file shrank while it was sent"},
        {Chunk + 10, 2 * Chunk, "file grew while it was sent"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.announced);
        Base64FileReader reader(write(pattern(testCase.actual)), testCase.announced);
        QStringList errors;
        readAll(reader, &errors);
        // Exactly one error, as `readAll` returns at the first; text from pieces before it is
        // ignored here.
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(testCase.error)});
    }
}

TEST_F(Base64FileReaderTest, AMissingFileFailsAtTheFirstPiece)
{
    Base64FileReader reader(m_dir.filePath(QStringLiteral("gone.png")), 10);
    const Base64FileReader::Piece piece = reader.next();
    EXPECT_FALSE(piece.error.isEmpty());
    EXPECT_TRUE(piece.text.isEmpty());
    // A failed piece is not marked as last, so a loop that watches only `last` would miss the end;
    // `readAll` looks at `error` first.
    EXPECT_FALSE(piece.last);
}
