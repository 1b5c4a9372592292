/*
 * Checks the licence card from its background read to what it shows: list and text after success,
 * a note naming the folder after failure, and a reading note in between. The fixture writes a good
 * folder and hands the card an io hook that records call names and threads. A gate that holds the
 * read makes the in-between state last long enough to be seen. The card may also be destroyed
 * while the read is still under way.
 */
#include "ui/features/settings/licenses_card.h"

#include "support/io_gate.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMutex>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

/// A licence folder of three components, and a record of the threads the card read it on.
class LicensesCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folder = m_root.filePath(QStringLiteral("licenses"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        write(m_folder + QStringLiteral("/index.txt"),
              "Qt.txt\tQt 6.4.2\tLGPL-3.0\r\nQCoro.txt\tQCoro 0.8.0\tMIT\r\nInter.txt\tSchrift Inter\tOFL-1.1\r\n");
        write(m_folder + QStringLiteral("/Qt.txt"), "Qt is licensed under LGPL-3.\r\n");
        write(m_folder + QStringLiteral("/QCoro.txt"), "Copyright: Daniel Vr\xc3\xa1til\r\nLicense: MIT\r\n");
        write(m_folder + QStringLiteral("/Inter.txt"), "SIL Open Font License 1.1\r\n");
    }

    std::unique_ptr<LicensesCard> showCard(const QString &folder)
    {
        // The hook runs on whichever thread does the read, so the mutex guards what it records. It
        // captures the fixture, which outlives the cards the tests hold.
        auto card = std::make_unique<LicensesCard>(folder, BlockingIo([this](const QString &call) {
            const QMutexLocker lock(&m_mutex);
            m_calls.append(call);
            // Once one call has come in on the window thread, the flag stays false, whatever later
            // calls do.
            m_offWindowThread = m_offWindowThread && QThread::currentThread() != qApp->thread();
        }));
        QSignalSpy loaded(card.get(), &LicensesCard::loaded);
        card->resize(600, 700);
        card->show();
        // A read that fails at once (no folder) may be done before the card is shown; the
        // stalled-disk case below shows the card while it still reads.
        EXPECT_TRUE(card->isLoaded() || loaded.wait(5000));
        EXPECT_TRUE(card->isLoaded());
        return card;
    }

    QStringList rows(const LicensesCard &card) const
    {
        QStringList shown;
        for (int i = 0; i < card.componentList()->count(); ++i)
            shown.append(card.componentList()->item(i)->text());
        return shown;
    }

    QTemporaryDir m_root;
    QString m_folder;
    QMutex m_mutex;
    QStringList m_calls;
    // Starts true and can only fall. A card that never read would leave it true, so the test
    // checks the recorded call as well.
    bool m_offWindowThread = true;
};

TEST_F(LicensesCardTest, ListsTheComponentsAndShowsTheTextOfTheChosenOne)
{
    const std::unique_ptr<LicensesCard> card = showCard(m_folder);

    EXPECT_EQ(rows(*card), (QStringList{QStringLiteral("Qt 6.4.2 · LGPL-3.0"), QStringLiteral("QCoro 0.8.0 · MIT"),
                                        QStringLiteral("Schrift Inter · OFL-1.1")}));
    EXPECT_TRUE(card->componentList()->isVisible());
    EXPECT_TRUE(card->textView()->isVisible());
    EXPECT_TRUE(card->textView()->isReadOnly());
    // The first component is chosen without a click, so the text view is not empty at the start.
    EXPECT_EQ(card->componentList()->currentRow(), 0);
    EXPECT_EQ(card->textView()->toPlainText(), QStringLiteral("Qt is licensed under LGPL-3.\n"));

    card->componentList()->setCurrentRow(1);
    EXPECT_EQ(card->textView()->toPlainText(), QString::fromUtf8("Copyright: Daniel Vrátil\nLicense: MIT\n"));
    card->componentList()->setCurrentRow(2);
    EXPECT_EQ(card->textView()->toPlainText(), QStringLiteral("SIL Open Font License 1.1\n"));

    // Taken after the rows were changed: a single recorded call shows that the texts were read
    // together and that choosing a row does not go back to the disk.
    const QMutexLocker lock(&m_mutex);
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("readLicenses")});
    EXPECT_TRUE(m_offWindowThread) << "the folder was read on the window thread";
}

TEST_F(LicensesCardTest, SaysWhereTheTextsShouldBeWhenTheyCannotBeRead)
{
    struct Case
    {
        const char *description;
        QString folder;
        QString named; // the folder the note names
    };
    const QString missing = m_root.filePath(QStringLiteral("elsewhere"));
    // The index still names this file. The other two could be read, yet the card is expected to
    // show no list at all, not a partial one.
    QFile::remove(m_folder + QStringLiteral("/QCoro.txt"));
    // The note shows the path as the platform writes it, with backslashes on Windows, so the
    // expected path is converted too.
    const Case cases[] = {
        {"no such folder", missing, QDir::toNativeSeparators(missing)},
        {"a text the index names is gone", m_folder, QDir::toNativeSeparators(m_folder)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        const std::unique_ptr<LicensesCard> card = showCard(c.folder);
        EXPECT_TRUE(card->noteLabel()->text().contains(QStringLiteral("Die Lizenztexte fehlen")))
            << card->noteLabel()->text().toStdString();
        EXPECT_TRUE(card->noteLabel()->text().contains(c.named)) << card->noteLabel()->text().toStdString();
        // The card itself is shown, so a false here means that the list was hidden, not that its
        // parent is.
        EXPECT_FALSE(card->componentList()->isVisible());
        EXPECT_FALSE(card->textView()->isVisible());
        EXPECT_EQ(card->componentList()->count(), 0);
    }
}

TEST_F(LicensesCardTest, SaysItIsReadingWhileTheDiskStallsAndMayGoBeforeTheReadEnds)
{
    testing_support::IoGate gate(QStringLiteral("readLicenses"));
    // Armed before the card exists, because the read may start at once and would otherwise slip
    // through.
    gate.arm();
    auto card = std::make_unique<LicensesCard>(m_folder, gate.io());
    card->show();
    // One held call means that the read has begun and is stuck, so the checks below see the
    // waiting state and not the moment before it.
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.held() == 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isLoaded());
    EXPECT_EQ(card->noteLabel()->text(), QString::fromUtf8("Lizenztexte werden gelesen …"));
    EXPECT_FALSE(card->componentList()->isVisible());

    // The page is left while the share stalls; the read ends afterwards and finds no card.
    card.reset();
    gate.open();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    // Delivers whatever the finished read posted. Nothing is compared afterwards: the test passes
    // if the late result does not touch the destroyed card.
    QCoreApplication::processEvents();
}

} // namespace
