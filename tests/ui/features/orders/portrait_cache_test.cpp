/*
 * Exercises asynchronous decoding, reuse and refusal of order portraits in PortraitCache. An ask
 * for a portrait that is not ready yields a null image, a decode runs elsewhere, the decoded
 * signal announces its answer, and a repeated ask with the same key and bytes then gets the
 * picture. The tests hold decodes at an injected I/O hook to fix the order of events, and use
 * decodeCount and captured log lines to see work that the returned image cannot show. Signals are
 * awaited by running the event loop of the test thread.
 */
#include "ui/features/orders/portrait_cache.h"

#include "foundation/log/log_service.h"
#include "support/io_gate.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::IoGate;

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

/// Asks for the portrait until its decode has answered.
QImage decoded(PortraitCache &cache, const QString &key, const QByteArray &bytes)
{
    // The spy must exist before the ask, or a quick answer could go unseen.
    QSignalSpy answered(&cache, &PortraitCache::decoded);
    const QImage first = cache.portrait(key, bytes);
    if (!first.isNull())
        return first;
    // QSignalSpy::wait only notices signals that arrive after it is called, so an answer already
    // recorded is checked for first.
    EXPECT_TRUE(!answered.isEmpty() || answered.wait(5000)) << key.toStdString();
    return cache.portrait(key, bytes);
}

TEST(PortraitCacheTest, DecodesOffTheAskingThreadOncePerOrderAndPortrait)
{
    IoGate gate(QStringLiteral("decodePortrait"));
    gate.arm();
    PortraitCache cache(64, gate.io());
    QSignalSpy answered(&cache, &PortraitCache::decoded);
    const QByteArray wide = png(300, 150, Qt::red);

    // While the decode is held the ask returns at once, with no picture: the card shows initials.
    EXPECT_TRUE(cache.portrait(QStringLiteral("a"), wide).isNull());
    // Waits until the decode has really reached the gate, so the next ask falls in the middle of
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&gate] { return gate.held() == 1; }, 5000));
    EXPECT_TRUE(cache.portrait(QStringLiteral("a"), wide).isNull());
    EXPECT_EQ(cache.decodeCount(), 1) << "asking again while decoding must not decode twice";
    gate.open();
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(answered.takeFirst().at(0).toString(), QStringLiteral("a"));

    const QImage first = cache.portrait(QStringLiteral("a"), wide);
    // The 300 × 150 source comes back as a 64 × 64 square, and so does the 20 × 40 one below: the
    // result has the cache's side whatever the source's shape.
    EXPECT_EQ(first.size(), QSize(64, 64));
    EXPECT_EQ(first.pixelColor(32, 32), QColor(Qt::red));
    // Equal bytes in another array (a new delivery of the same row) are not decoded again.
    EXPECT_FALSE(cache.portrait(QStringLiteral("a"), QByteArray(wide.constData(), wide.size())).isNull());
    EXPECT_EQ(cache.decodeCount(), 1);

    // New bytes for the same order are decoded again; another order has its own entry.
    const QImage changed = decoded(cache, QStringLiteral("a"), png(20, 40, Qt::blue));
    EXPECT_EQ(changed.size(), QSize(64, 64));
    EXPECT_EQ(changed.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_FALSE(decoded(cache, QStringLiteral("b"), wide).isNull());
    // The three are the wide picture for a, the blue one for a, and the wide one again for b,
    // since entries are kept by order and not shared by equal bytes.
    EXPECT_EQ(cache.decodeCount(), 3);

    // Keeps b and forgets a, so asking for b leaves the count at 3 and asking for a raises it to
    // 4.
    cache.retain({QStringLiteral("b")});
    EXPECT_FALSE(cache.portrait(QStringLiteral("b"), wide).isNull());
    EXPECT_FALSE(decoded(cache, QStringLiteral("a"), wide).isNull());
    EXPECT_EQ(cache.decodeCount(), 4) << "a forgotten order is decoded anew";
}

TEST(PortraitCacheTest, AnAnswerForBytesReplacedMeanwhileIsDropped)
{
    // The first decode is held until released; later ones run straight through.
    struct Hold
    {
        QMutex mutex;
        QWaitCondition wake;
        int calls = 0;
        bool released = false;
    };
    // Shared ownership keeps the state alive for whichever is last to use it, the test or the hook
    // running on a worker.
    auto hold = std::make_shared<Hold>();
    PortraitCache cache(16, BlockingIo([hold](const QString &) {
                            QMutexLocker lock(&hold->mutex);
                            // The count rises under the mutex, so exactly one call sees 1 and goes
                            // on to wait; the blue decode sees 2 and returns at once.
                            if (++hold->calls > 1)
                                return;
                            // Waiting gives up the mutex, which lets the second call and the
                            // test's polling in; the loop covers spurious wake-ups.
                            while (!hold->released)
                                hold->wake.wait(&hold->mutex);
                        }));

    EXPECT_TRUE(cache.portrait(QStringLiteral("a"), png(8, 8, Qt::red)).isNull());
    // Red must be in the hook before blue is asked for, otherwise blue might be the call that is
    // held.
    EXPECT_TRUE(QTest::qWaitFor(
        [hold] {
            QMutexLocker lock(&hold->mutex);
            return hold->calls == 1;
        },
        5000));
    const QByteArray blue = png(8, 8, Qt::blue);
    EXPECT_EQ(decoded(cache, QStringLiteral("a"), blue).pixelColor(4, 4), QColor(Qt::blue));

    // Created after blue has answered, so it can only record a signal caused by the late red
    // result.
    QSignalSpy answered(&cache, &PortraitCache::decoded);
    {
        QMutexLocker lock(&hold->mutex);
        hold->released = true;
        hold->wake.wakeAll();
    }
    // The worker has to finish and its queued answer be delivered before the checks, or a count of
    // zero would prove nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.portrait(QStringLiteral("a"), blue).pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(answered.count(), 0);
}

TEST(PortraitCacheTest, RefusesUndecodableAndOversizedPortraitsReportingTheOversizedOnce)
{
    QTemporaryDir root;
    QStringList console;
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console.append(line); });
    ASSERT_TRUE(testing_support::runTask(LogService::initialize(root.path())).isOk());

    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool decodes;  // whether a decode is started at all
        bool reported; // whether the log says why nothing is shown
    };
    QByteArray huge = png(8, 8, Qt::green);
    // A valid small PNG padded past MaximumBytes by its own length, so the byte count alone is the
    // ground for refusal and no decode starts.
    huge.append(QByteArray(PortraitCache::MaximumBytes, '\0'));
    // The cut-off PNG keeps its 8-byte signature and 25-byte header chunk, 33 bytes, plus 7 bytes
    // of what follows, so its size is readable but its pixels are not.
    const Case cases[] = {
        {"not a picture", QByteArray("not a picture"), true, false},
        {"cut off", png(10, 10, Qt::green).left(40), true, false},
        {"wider than allowed", png(PortraitCache::MaximumSide + 1, 2, Qt::green), true, true},
        {"taller than allowed", png(2, PortraitCache::MaximumSide + 1, Qt::green), true, true},
        // A valid header claiming 5000 × 5000 pixels, without the pixels.
        {"huge claim", QByteArray("P6\n5000 5000\n255\n") + QByteArray(64, '\x7f'), true, true},
        {"absurd claim", QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, '\x7f'), true, false},
        {"file too large", huge, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        console.clear();
        // A new cache for each case starts the decode count at zero and lets the same key k be
        // reported afresh.
        PortraitCache cache(64);
        QSignalSpy answered(&cache, &PortraitCache::decoded);
        EXPECT_TRUE(cache.portrait(QStringLiteral("k"), c.bytes).isNull());
        if (c.decodes) {
            // A refused picture still emits decoded, so a failure is an answer too.
            EXPECT_TRUE(!answered.isEmpty() || answered.wait(5000));
        }
        EXPECT_EQ(cache.decodeCount(), c.decodes ? 1 : 0);
        // Asked again on every paint, it is neither decoded nor reported again.
        EXPECT_TRUE(cache.portrait(QStringLiteral("k"), c.bytes).isNull());
        EXPECT_TRUE(cache.portrait(QStringLiteral("k"), c.bytes).isNull());
        EXPECT_EQ(cache.decodeCount(), c.decodes ? 1 : 0);
        EXPECT_EQ(console.filter(QStringLiteral("portrait of order k not shown")).size(), c.reported ? 1 : 0)
            << console.join(QLatin1Char('\n')).toStdString();
    }
    // A side of exactly MaximumSide is accepted; the table above refuses one pixel more.
    const QByteArray largest = png(PortraitCache::MaximumSide, PortraitCache::MaximumSide, Qt::green);
    EXPECT_FALSE(PortraitCache::decode(largest, 64).image.isNull());
    // Four pixels of three bytes make the 12 bytes given. That this decodes shows the P6 format is
    // readable, so the huge claim above is not refused for its format.
    EXPECT_FALSE(PortraitCache::decode(QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\x7f'), 64).image.isNull());
    LogService::resetForTesting();
}

} // namespace
