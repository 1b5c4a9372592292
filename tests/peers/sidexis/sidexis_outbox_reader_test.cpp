/*
 * Runs the outbox reader against real files in a temporary folder, with writers that reopen the
 * outbox, keep it open or run as a separate process. The reader moves the outbox to a work file
 * and hands out its messages one at a time; a message comes again until it is finished, and
 * progress and notes outlast the reader object. A new outbox may be taken while an older work file
 * is set aside and still growing. Files go away once their writer is believed gone, which depends
 * on the platform and the grace period, so tests poll for that.
 */
#include "peers/sidexis/sidexis_outbox_reader.h"

#include "peers/sidexis/sidexis_message.h"
#include "support/held_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::HeldFile;

namespace {

// How long a file must stay unchanged before its writer counts as gone where the system cannot
// tell. It is far below the five-second waits; tests in which it must not run out pass one hour
// instead.
constexpr auto Grace = 150ms;

// Messages from here differ only in the file name, the ninth field. Two pieces, the length and the
// token, precede the fields, so the name is piece 10.
QByteArray mMessage(const QString &fileName)
{
    return SidexisMessage::build('M', {QStringLiteral("L"), QStringLiteral("F"), QString(), QStringLiteral("4711"),
                                       QString(), QString(), QString(), QString(), fileName})
        .value();
}

class SidexisOutboxReaderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Reached with a running process when an assertion left the test early. kill() only
        // requests the end, so the wait is needed before the temporary folder is removed, as an
        // open file can block that on Windows.
        if (m_appender.state() != QProcess::NotRunning) {
            m_appender.kill();
            m_appender.waitForFinished(5000);
            ADD_FAILURE() << "the appender was still running";
        }
    }

    QString outbox() const { return m_dir.filePath(QStringLiteral("outbox.dat")); }

    /// Whether a taken file of the outbox, set aside or not, is still there.
    bool anyWorkFile() const
    {
        return !QDir(m_dir.path()).entryList({QStringLiteral("outbox.dat.work*")}, QDir::Files).isEmpty();
    }

    void append(const QByteArray &bytes) const
    {
        // Opens and closes the file on each call, like a writer that reopens the outbox. Append
        // mode creates the file if it is missing, so a call after the outbox was moved starts a
        // new one.
        QFile file(outbox());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }

    /// Hands out and finishes everything available now; returns the entries' bytes.
    static QList<QByteArray> drain(SidexisOutboxReader &reader)
    {
        QList<QByteArray> taken;
        for (;;) {
            Result<std::optional<SidexisOutboxReader::Entry>> next = reader.next();
            // Returning on an error keeps a lasting failure from looping here forever; the test is
            // marked as failed and goes on with what was taken so far.
            if (next.isErr()) {
                ADD_FAILURE() << next.error().toString().toStdString();
                return taken;
            }
            if (!next.value())
                return taken;
            taken.append(next.value()->bytes);
            // Without this, next() would hand out the same entry again and the loop would not
            // advance.
            EXPECT_TRUE(reader.finish(*next.value()).isOk());
        }
    }

    QTemporaryDir m_dir;
    QProcess m_appender;
};

TEST_F(SidexisOutboxReaderTest, HandsOutEachMessageOnceAndRemovesTheWorkFileWhenTheWriterIsGone)
{
    // The second name has 300 characters, so its message needs both length bytes.
    append(mMessage(QStringLiteral("a.jpg")) + mMessage(QString(300, QLatin1Char('b'))));
    SidexisOutboxReader reader(outbox(), Grace);

    const QList<QByteArray> first = drain(reader);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0), mMessage(QStringLiteral("a.jpg")));
    EXPECT_EQ(SidexisMessage::pieces(first.at(1)).at(10), QByteArray(300, 'b'));
    // The outbox was moved, not copied, so its name is free for the writer to create again.
    EXPECT_FALSE(QFile::exists(outbox()));

    // Appended to the taken file by a writer that still had it open: still handed out.
    {
        // The inner block closes the file before the reader looks again; a handle left open could
        // keep the work file from being moved or deleted.
        QFile work(reader.workPath());
        ASSERT_TRUE(work.open(QIODevice::WriteOnly | QIODevice::Append));
        work.write(mMessage(QStringLiteral("late.jpg")));
    }
    append(mMessage(QStringLiteral("next.jpg")));
    QList<QByteArray> later;
    // The work file goes away only after its writer is judged gone, so one pass is not enough.
    // Each poll drains first and then looks at the files.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        later += drain(reader);
        return later.size() >= 2 && !QFile::exists(reader.workPath());
    }, 5000));
    ASSERT_EQ(later.size(), 2);
    // The older file comes first, so the late message precedes the one in the new outbox.
    EXPECT_EQ(later.at(0), mMessage(QStringLiteral("late.jpg")));
    EXPECT_EQ(later.at(1), mMessage(QStringLiteral("next.jpg")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        later += drain(reader);
        return !QFile::exists(reader.workPath()) && !QFile::exists(reader.progressPath());
    }, 5000));
    // The extra passes must bring nothing new: a repeat during clean-up would raise the count
    // above 2.
    EXPECT_EQ(later.size(), 2);
}

TEST_F(SidexisOutboxReaderTest, AnUnfinishedMessageComesAgainWithItsNoteAlsoAfterARestart)
{
    // Two messages let the test show that the restart resumes behind the finished a.jpg, not at
    // the beginning of the file.
    append(mMessage(QStringLiteral("a.jpg")) + mMessage(QStringLiteral("b.jpg")));
    {
        SidexisOutboxReader reader(outbox(), Grace);
        const auto first = reader.next();
        ASSERT_TRUE(first.isOk() && first.value());
        ASSERT_TRUE(reader.finish(*first.value()).isOk());
        const auto second = reader.next();
        ASSERT_TRUE(second.isOk() && second.value());
        EXPECT_FALSE(second.value()->note.has_value());
        // A note is stored with the message without finishing it, so whoever gets the message
        // again can see how far its handling came.
        ASSERT_TRUE(reader.note(*second.value(), QStringLiteral("row-1")).isOk());
        // A failure: the message is not finished and comes again in the next pass.
        const auto again = reader.next();
        ASSERT_TRUE(again.isOk() && again.value());
        EXPECT_EQ(again.value()->bytes, mMessage(QStringLiteral("b.jpg")));
        EXPECT_EQ(again.value()->note, QStringLiteral("row-1"));
    }
    // The first reader is gone here, so the position and the note can come only from disk.
    SidexisOutboxReader restarted(outbox(), Grace);
    const auto resumed = restarted.next();
    ASSERT_TRUE(resumed.isOk() && resumed.value());
    EXPECT_EQ(resumed.value()->bytes, mMessage(QStringLiteral("b.jpg")));
    EXPECT_EQ(resumed.value()->note, QStringLiteral("row-1"));
    ASSERT_TRUE(restarted.finish(*resumed.value()).isOk());
    EXPECT_TRUE(drain(restarted).isEmpty());
}

TEST_F(SidexisOutboxReaderTest, UnframedBytesAreCutIntoLinesAndATrailingPartIsReadOnceTheWriterIsGone)
{
    // Neither a length of at least six nor a token letter: not a message start.
    const QByteArray unframed = QByteArray("\x05\x00M\x00" "a\r\n\r\n" "tail", 13);
    append(unframed);
    SidexisOutboxReader reader(outbox(), Grace);
    QList<QByteArray> taken = drain(reader);
#ifdef Q_OS_WIN
    // Windows tells at once that nobody holds the file open any more.
    EXPECT_EQ(taken, (QList<QByteArray>{QByteArray("\x05\x00M\x00" "a", 5), QByteArray(), "tail"}));
#else
    // Elsewhere the trailing part waits until the file has stayed unchanged for a while.
    EXPECT_EQ(taken, (QList<QByteArray>{QByteArray("\x05\x00M\x00" "a", 5), QByteArray()}));
#endif
    // The rest has no line end to show that it is complete, so it is handed out only once no
    // writer can add to it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        taken += drain(reader);
        return !QFile::exists(reader.workPath());
    }, 5000));
    EXPECT_EQ(taken.last(), "tail");
    EXPECT_EQ(taken.size(), 3);
}

TEST_F(SidexisOutboxReaderTest, AMessageStillBeingWrittenIsWaitedFor)
{
    // The writer keeps the outbox open (letting it be moved) while it writes the message.
    const QByteArray message = mMessage(QStringLiteral("slow.jpg"));
    HeldFile writer(outbox(), HeldFile::Sharing::ReadWriteDelete);
    ASSERT_TRUE(writer.isOpen());
    ASSERT_TRUE(writer.append(message.left(10)));
    // With an hour of grace, time cannot decide anything here: the message must be held back and
    // released by its length alone.
    SidexisOutboxReader reader(outbox(), 1h);
    EXPECT_TRUE(drain(reader).isEmpty());
    // The file is taken even though no message in it is complete yet; waiting happens in the work
    // file, not in the outbox.
    EXPECT_TRUE(QFile::exists(reader.workPath()));
    ASSERT_TRUE(writer.append(message.mid(10)));
    writer.close();
    EXPECT_EQ(drain(reader), QList<QByteArray>{message});
}

TEST_F(SidexisOutboxReaderTest, AnOutboxHeldOpenWithoutShareDeleteIsTakenOnceItsWriterLetsGo)
{
    // Without shared delete access, Windows refuses to rename a file that is open.
    HeldFile writer(outbox(), HeldFile::Sharing::ReadWrite);
    ASSERT_TRUE(writer.isOpen());
    ASSERT_TRUE(writer.append(mMessage(QStringLiteral("a.jpg"))));
    SidexisOutboxReader reader(outbox(), Grace);

    // No error while the writer holds it: the take is simply tried again on the next pass.
    QList<QByteArray> taken = drain(reader);
#ifdef Q_OS_WIN
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_TRUE(QFile::exists(outbox()));
    EXPECT_FALSE(QFile::exists(reader.workPath()));
#else
    // POSIX lets the open file move; the writer's later bytes follow it into the work file.
    EXPECT_EQ(taken, QList<QByteArray>{mMessage(QStringLiteral("a.jpg"))});
#endif
    // These bytes land in the outbox on Windows and in the moved work file elsewhere. The final
    // order is the same either way, which lets one check at the end serve both.
    ASSERT_TRUE(writer.append(mMessage(QStringLiteral("b.jpg"))));
    writer.close();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        taken += drain(reader);
        return !QFile::exists(outbox()) && !QFile::exists(reader.workPath());
    }, 5000));
    EXPECT_EQ(taken, (QList<QByteArray>{mMessage(QStringLiteral("a.jpg")), mMessage(QStringLiteral("b.jpg"))}));
}

TEST_F(SidexisOutboxReaderTest, ConcurrentWriterLosesNothingAndDoublesNothing)
{
    struct Case
    {
        const char *mode;
        int count;
    };
    // Both modes use the same outbox path in turn, so the first must leave no file behind before
    // the second begins.
    const Case cases[] = {{"reopen", 3000}, {"keep", 3000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        SidexisOutboxReader reader(outbox(), Grace);
        // The program path comes from a compile-time definition; the arguments are the file, the
        // number of messages, the mode and the patient number.
        m_appender.start(QStringLiteral(OUTBOX_APPENDER_PATH),
                         {outbox(), QString::number(c.count), QString::fromLatin1(c.mode), QStringLiteral("4711")});
        ASSERT_TRUE(m_appender.waitForStarted(5000));

        QList<QByteArray> taken;
        const bool drained = QTest::qWaitFor([&] {
            taken += drain(reader);
            // Checked after the drain, so a message written in between leaves a file behind and
            // forces another round. A stopped process alone would not do, as its last messages
            // could still be unread.
            return m_appender.state() == QProcess::NotRunning && !anyWorkFile() && !QFile::exists(outbox());
        }, 200000); // under Wine, beside the rest of the suite, the appends alone took over a minute
        ASSERT_TRUE(drained);
        ASSERT_EQ(m_appender.exitCode(), 0) << m_appender.readAllStandardError().toStdString();

        QSet<QByteArray> names;
        for (const QByteArray &message : taken) {
            const QList<QByteArray> pieces = SidexisMessage::pieces(message);
            // A message torn by the move would be cut into lines and fail here or at the piece
            // count.
            ASSERT_EQ(SidexisMessage::token(pieces), 'M');
            ASSERT_GE(pieces.size(), 11);
            names.insert(pieces.at(10));
        }
        // The total alone would miss one message lost while another came twice: still 3000 taken,
        // but only 2999 different names. The two counts together rule that out.
        EXPECT_EQ(taken.size(), c.count);
        EXPECT_EQ(names.size(), c.count);
        EXPECT_TRUE(names.contains("img0.jpg"));
        // Names count from zero, so 3000 messages end with img2999.jpg.
        EXPECT_TRUE(names.contains("img" + QByteArray::number(c.count - 1) + ".jpg"));
    }
}

} // namespace

namespace {

TEST_F(SidexisOutboxReaderTest, AMessageKeepsItsKeyWhenHandedOutAgainAndNoOtherMessageHasIt)
{
    append(mMessage(QStringLiteral("a.jpg")) + mMessage(QStringLiteral("b.jpg")));
    QString firstKey;
    QString secondKey;
    {
        SidexisOutboxReader reader(outbox(), Grace);
        const auto first = reader.next();
        ASSERT_TRUE(first.isOk() && first.value());
        firstKey = first.value()->key;
        // Nothing was finished in between, so this is the first message again and must carry the
        // same key. Callers can thus recognise a repeat.
        const auto again = reader.next();
        ASSERT_TRUE(again.isOk() && again.value());
        EXPECT_EQ(again.value()->key, firstKey);
        ASSERT_TRUE(reader.finish(*again.value()).isOk());
        const auto second = reader.next();
        ASSERT_TRUE(second.isOk() && second.value());
        secondKey = second.value()->key;
    }
    SidexisOutboxReader restarted(outbox(), Grace);
    const auto resumed = restarted.next();
    ASSERT_TRUE(resumed.isOk() && resumed.value());
    EXPECT_EQ(resumed.value()->bytes, mMessage(QStringLiteral("b.jpg")));
    // The key of b.jpg was last seen by the earlier reader, so it has to be rebuilt from what is
    // on disk.
    EXPECT_EQ(resumed.value()->key, secondKey);
    ASSERT_TRUE(restarted.finish(*resumed.value()).isOk());
    // The work file must be gone first, or the next append could still be read as part of the old
    // sequence of files.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drain(restarted).isEmpty() && !QFile::exists(restarted.workPath()); },
                                5000));

    // The next work file starts at offset 0 again, under keys of its own.
    append(mMessage(QStringLiteral("a.jpg")));
    const auto later = restarted.next();
    ASSERT_TRUE(later.isOk() && later.value());
    EXPECT_EQ(later.value()->offset, 0);
    // The last message has the same bytes and the same offset 0 as the first one, yet needs
    // another key, so neither content nor position may be the whole key.
    const QSet<QString> keys{firstKey, secondKey, later.value()->key};
    EXPECT_EQ(keys.size(), 3);
    // Three different keys could still include one empty one, so the first is checked separately.
    EXPECT_FALSE(firstKey.isEmpty());
}

} // namespace

namespace {

TEST_F(SidexisOutboxReaderTest, TheNextOutboxIsTakenAtOnceWhileAFinishedWorkFileMayStillBeWritten)
{
    // A writer that kept the first outbox open: nobody can tell when it is done with it.
    HeldFile writer(outbox(), HeldFile::Sharing::ReadWriteDelete);
    ASSERT_TRUE(writer.isOpen());
    ASSERT_TRUE(writer.append(mMessage(QStringLiteral("a.jpg"))));
    // The hour of grace keeps the first file from being given up during the test, so b.jpg can
    // arrive only if the reader does not wait for that.
    SidexisOutboxReader reader(outbox(), 1h);
    ASSERT_EQ(drain(reader), QList<QByteArray>{mMessage(QStringLiteral("a.jpg"))});

    // The imaging system starts a new outbox; its message is handed out in the same pass,
    // not once the taken file has been left alone for the grace period.
    append(mMessage(QStringLiteral("b.jpg")));
    // To free the work path for the new outbox, the finished first file is set aside rather than
    // deleted, since its writer still has it open.
    EXPECT_EQ(drain(reader), QList<QByteArray>{mMessage(QStringLiteral("b.jpg"))});
    EXPECT_FALSE(QFile::exists(outbox()));

    // What the first writer still appends follows its file to where it was set aside.
    ASSERT_TRUE(writer.append(mMessage(QStringLiteral("late.jpg"))));
    writer.close();
    append(mMessage(QStringLiteral("c.jpg")));
    // One pass covers both files: the set-aside one, which has grown, and the new outbox after it.
    EXPECT_EQ(drain(reader),
              (QList<QByteArray>{mMessage(QStringLiteral("late.jpg")), mMessage(QStringLiteral("c.jpg"))}));
    EXPECT_TRUE(drain(reader).isEmpty());
}

TEST_F(SidexisOutboxReaderTest, ASetAsideFileGoesOnAfterARestartUnderTheSameKeys)
{
    HeldFile writer(outbox(), HeldFile::Sharing::ReadWriteDelete);
    ASSERT_TRUE(writer.isOpen());
    ASSERT_TRUE(writer.append(mMessage(QStringLiteral("a.jpg"))));
    QString lateKey;
    QSet<QString> keys;
    {
        SidexisOutboxReader reader(outbox(), 1h);
        const auto first = reader.next();
        ASSERT_TRUE(first.isOk() && first.value());
        keys.insert(first.value()->key);
        ASSERT_TRUE(reader.finish(*first.value()).isOk());
        // Creates a new outbox, because the first was moved away with the writer's handle still on
        // it. The next call sets that first file aside.
        append(mMessage(QStringLiteral("b.jpg")));
        const auto second = reader.next();
        ASSERT_TRUE(second.isOk() && second.value());
        keys.insert(second.value()->key);
        ASSERT_TRUE(reader.finish(*second.value()).isOk());
        ASSERT_TRUE(writer.append(mMessage(QStringLiteral("late.jpg"))));
        // With b.jpg finished, the reader returns to the set-aside file and finds what was added
        // behind a.jpg.
        const auto late = reader.next();
        ASSERT_TRUE(late.isOk() && late.value());
        EXPECT_EQ(late.value()->bytes, mMessage(QStringLiteral("late.jpg")));
        lateKey = late.value()->key;
        keys.insert(lateKey);
        // Noted, then a crash before it was finished.
        ASSERT_TRUE(reader.note(*late.value(), QStringLiteral("row-7")).isOk());
    }
    EXPECT_EQ(keys.size(), 3);
    writer.close();

    // The new reader has to find the set-aside file by itself, along with the position, key and
    // note stored for it.
    SidexisOutboxReader restarted(outbox(), 1h);
    const auto resumed = restarted.next();
    ASSERT_TRUE(resumed.isOk() && resumed.value());
    EXPECT_EQ(resumed.value()->bytes, mMessage(QStringLiteral("late.jpg")));
    EXPECT_EQ(resumed.value()->key, lateKey);
    EXPECT_EQ(resumed.value()->note, QStringLiteral("row-7"));
    ASSERT_TRUE(restarted.finish(*resumed.value()).isOk());
    // Neither a.jpg nor b.jpg may return: the progress of both files survived the restart.
    EXPECT_TRUE(drain(restarted).isEmpty());
}

TEST_F(SidexisOutboxReaderTest, SetAsideFilesAreDeletedOnceTheirWritersAreGone)
{
    append(mMessage(QStringLiteral("a.jpg")));
    SidexisOutboxReader reader(outbox(), Grace);
    QList<QByteArray> taken = drain(reader);
    append(mMessage(QStringLiteral("b.jpg")));
    taken += drain(reader);
    // A progress file whose work file was never set aside (a crash in between) goes too.
    {
        // The path is asked from the reader, so the name follows its own scheme and the file is
        // recognised as a set-aside progress file.
        QFile orphan(reader.setAsideProgressPath(QStringLiteral("crashed")));
        ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
        orphan.write("0\n\ncrashed\n");
    }
    SidexisOutboxReader restarted(outbox(), Grace);
    // The folder must end up without a single file, so work files, progress files and the orphan
    // all have to be removed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        taken += drain(restarted);
        return QDir(m_dir.path()).entryList(QDir::Files).isEmpty();
    }, 5000));
    // Taken across two readers and many passes, each message must still appear exactly once and in
    // order.
    EXPECT_EQ(taken, (QList<QByteArray>{mMessage(QStringLiteral("a.jpg")), mMessage(QStringLiteral("b.jpg"))}));
}

} // namespace
