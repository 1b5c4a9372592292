#include "api/base64_read_ahead.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 Chunk = Base64FileReader::ChunkBytes;

QByteArray pattern(qint64 size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7 + seed * 29) & 0xff);
    return bytes;
}

class Base64ReadAheadTest : public ::testing::Test
{
protected:
    Base64ReadAheadTest() { m_pool->setMaxThreadCount(1); }

    QString write(const QByteArray &bytes)
    {
        QFile file(m_path);
        // In place: a reader that has the file open sees the new bytes.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_EQ(file.write(bytes), bytes.size());
        EXPECT_TRUE(file.resize(bytes.size()));
        return m_path;
    }

    std::unique_ptr<Base64ReadAhead> start(qint64 size, int depth)
    {
        return std::make_unique<Base64ReadAhead>(m_path, size, m_pool.get(), &m_context, [this] { ++m_readyCalls; },
                                                 depth);
    }

    /// The next piece, waiting for `ready` when it is not read yet.
    std::optional<Base64FileReader::Piece> next(Base64ReadAhead &readAhead)
    {
        if (std::optional<Base64FileReader::Piece> piece = readAhead.take())
            return piece;
        ++m_waits;
        const int before = m_readyCalls;
        if (!QTest::qWaitFor([&] { return m_readyCalls > before; }, 5000))
            return std::nullopt;
        return readAhead.take();
    }

    /// Every piece until the last or a failure, joined; `pieces` counts them.
    QByteArray readAll(Base64ReadAhead &readAhead, QString *error = nullptr, int *pieces = nullptr)
    {
        QByteArray text;
        for (int count = 1; count < 10'000; ++count) {
            const std::optional<Base64FileReader::Piece> piece = next(readAhead);
            if (!piece) {
                ADD_FAILURE() << "no piece came";
                return text;
            }
            if (!piece->error.isEmpty()) {
                if (error)
                    *error = piece->error;
                return text;
            }
            text += piece->text;
            if (piece->last) {
                if (pieces)
                    *pieces = count;
                return text;
            }
        }
        ADD_FAILURE() << "no last piece";
        return text;
    }

    /// Lets every pool task end and every announcement arrive.
    void settle()
    {
        m_pool->waitForDone();
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("image.png"));
    std::unique_ptr<QThreadPool> m_pool = std::make_unique<QThreadPool>();
    QObject m_context;
    int m_readyCalls = 0;
    /// How often `take` found nothing.
    int m_waits = 0;
};

} // namespace

TEST_F(Base64ReadAheadTest, PiecesJoinToTheFilesBase64AndEachWaitIsAnnouncedOnce)
{
    const struct
    {
        qint64 size;
        int depth;
        int pieces;
    } cases[] = {
        {0, 1, 1},         {1, 3, 1},         {Chunk, 1, 1}, {Chunk + 1, 1, 2}, {Chunk + 1, 3, 2},
        {5 * Chunk + 2, 1, 6}, {5 * Chunk + 2, 3, 6}, {5 * Chunk + 2, 8, 6},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.size << " bytes, depth " << testCase.depth);
        m_readyCalls = m_waits = 0;
        const QByteArray bytes = pattern(testCase.size);
        write(bytes);
        const auto readAhead = start(testCase.size, testCase.depth);
        QString error;
        int pieces = 0;
        EXPECT_TRUE(readAll(*readAhead, &error, &pieces) == bytes.toBase64());
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(pieces, testCase.pieces);
        settle();
        EXPECT_EQ(m_readyCalls, m_waits);
    }
}

TEST_F(Base64ReadAheadTest, ReadsItsDepthAheadAndOneMoreForEveryPieceTaken)
{
    // The file is rewritten in place while pieces are read ahead: a piece shows the bytes the
    // file had when it was read, so the text tells how far ahead the reading went.
    for (const int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        const qint64 size = 8 * Chunk;
        const QByteArray first = pattern(size, 1);
        const QByteArray second = pattern(size, 2);
        const QByteArray third = pattern(size, 3);
        write(first);
        const auto readAhead = start(size, depth);
        settle();
        write(second);
        const std::optional<Base64FileReader::Piece> taken = readAhead->take();
        ASSERT_TRUE(taken.has_value()) << "nothing was read ahead";
        settle();
        write(third);
        const QByteArray text = taken->text + readAll(*readAhead);
        const QByteArray expected = first.left(depth * Chunk) + second.mid(depth * Chunk, Chunk)
                                    + third.mid((depth + 1) * Chunk);
        EXPECT_TRUE(text == expected.toBase64());
    }
}

TEST_F(Base64ReadAheadTest, NothingIsReadOrAnnouncedOnceItIsGone)
{
    write(pattern(4 * Chunk));
    // The pool's only thread is held, so reading has not begun when the read-ahead goes.
    QSemaphore held;
    m_pool->start([&held] { held.acquire(); });
    auto readAhead = start(4 * Chunk, 3);
    EXPECT_FALSE(readAhead->take().has_value());
    readAhead.reset();
    held.release();
    settle();
    EXPECT_EQ(m_readyCalls, 0);
}

TEST_F(Base64ReadAheadTest, APieceReadWhenItIsGoneIsDroppedUnannounced)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "holds the read open with a POSIX named pipe in the file's place; Windows has none";
#else
    // A named pipe in the file's place holds the read on the pool thread until the test
    // writes the bytes: the read-ahead is gone while its piece is being read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
    const QByteArray bytes("0123456789");
    auto readAhead = start(bytes.size(), 1);
    EXPECT_FALSE(readAhead->take().has_value());
    // Without blocking: the open succeeds once the reader has the pipe open.
    int pipe = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pipe = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            return pipe >= 0;
        },
        5000));
    readAhead.reset();
    EXPECT_EQ(::write(pipe, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(pipe);
    settle();
    EXPECT_EQ(m_readyCalls, 0);
#endif
}

TEST_F(Base64ReadAheadTest, AFailureEndsTheFile)
{
    const auto readAhead = start(10, 3);
    QString error;
    EXPECT_TRUE(readAll(*readAhead, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Base64ReadAheadTest, TheServerStoppingEndsTheFileAfterThePiecesAlreadyRead)
{
    const QByteArray bytes = pattern(3 * Chunk);
    write(bytes);
    const auto readAhead = start(bytes.size(), 1);
    settle();
    m_pool.reset();
    QString error;
    EXPECT_TRUE(readAll(*readAhead, &error) == bytes.left(Chunk).toBase64());
    EXPECT_EQ(error, QStringLiteral("the server has stopped"));
}
