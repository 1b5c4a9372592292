#include "ui/features/settings/path_check.h"

#include "support/io_gate.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

QString touch(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
}

TEST(PathCheckTest, TellsAFileFromAFolderAMissingPathAndAnEmptyText)
{
    QTemporaryDir dir;
    const QString file = touch(dir.filePath(QStringLiteral("sidexis.sdx")));
    struct Case
    {
        const char *description;
        QString text;
        PathCheck::Status status;
    };
    const Case cases[] = {
        {"a file", file, PathCheck::Status::Exists},
        {"a file, padded", QStringLiteral("  ") + file + QStringLiteral(" "), PathCheck::Status::Exists},
        {"a folder", dir.path(), PathCheck::Status::Missing},
        {"nothing there", dir.filePath(QStringLiteral("fehlt.sdx")), PathCheck::Status::Missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        PathCheck check(BlockingIo(), 1ms);
        QSignalSpy changed(&check, &PathCheck::statusChanged);
        check.setText(c.text);
        EXPECT_EQ(check.status(), PathCheck::Status::Unknown);
        ASSERT_TRUE(changed.wait(5000));
        EXPECT_EQ(check.status(), c.status);
    }

    // Emptying the text takes the mark away at once.
    PathCheck check(BlockingIo(), 1ms);
    check.setText(file);
    ASSERT_TRUE(QTest::qWaitFor([&check] { return check.status() == PathCheck::Status::Exists; }, 5000));
    check.setText(QStringLiteral("   "));
    EXPECT_EQ(check.status(), PathCheck::Status::Unknown);
}

TEST(PathCheckTest, AnAnswerForAnOlderTextIsNeverShown)
{
    QTemporaryDir dir;
    const QString slowMissing = dir.filePath(QStringLiteral("slow.sdx"));
    const QString existing = touch(dir.filePath(QStringLiteral("sidexis.sdx")));
    // Holds every check of a path that contains "slow" until opened.
    testing_support::IoGate share(QStringLiteral("slow"));
    share.arm();
    PathCheck check(share.io(), 1ms);
    QList<PathCheck::Status> seen;
    QObject::connect(&check, &PathCheck::statusChanged, [&seen](PathCheck::Status status) { seen.append(status); });

    // The check of a path on a slow share is under way when the text changes to a file that
    // exists.
    check.setText(slowMissing);
    ASSERT_TRUE(QTest::qWaitFor([&share] { return share.held() == 1; }, 5000));
    check.setText(existing);
    ASSERT_TRUE(QTest::qWaitFor([&check] { return check.status() == PathCheck::Status::Exists; }, 5000));

    // The late answer for the slow path ("missing") arrives and is dropped: once the pool is
    // done, its delivery is a posted event.
    share.open();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(check.status(), PathCheck::Status::Exists);
    EXPECT_EQ(seen, (QList<PathCheck::Status>{PathCheck::Status::Exists}));
}

TEST(PathCheckTest, TypingChecksOnlyOnceItStops)
{
    QTemporaryDir dir;
    QStringList checked;
    PathCheck check(BlockingIo([&checked](const QString &call) { checked.append(call); }), 50ms);
    for (const QString &text : {QStringLiteral("C"), QStringLiteral("C:"), QStringLiteral("C:/x.sdx")})
        check.setText(text);
    ASSERT_TRUE(QTest::qWaitFor([&check] { return check.status() == PathCheck::Status::Missing; }, 5000));
    EXPECT_EQ(checked, QStringList{QStringLiteral("isFile C:/x.sdx")});
}

} // namespace
