/*
 * Runs the log page against real files: a test writes a log into a temporary folder, opens the
 * page on it, waits for the load on a pool thread to end and then reads the model, the view and
 * the buttons. Loading begins in the page's constructor, so whatever the first load should find
 * has to be in place before the page is built. The second fixture adds a log of four framed
 * entries for the tests of folding, filtering and copying. Results reach the page through the
 * event loop, which is why the tests wait with calls that keep that loop running.
 */
#include "ui/features/admin/log_viewer_screen.h"

#include "ui/platform/folder_opener.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/progress_ring.h"
#include "ui/features/admin/log_records_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>

namespace {

// An upper limit in milliseconds: each wait ends as soon as its condition holds, so a large value
// costs time only when a test fails.
constexpr int WaitMs = 10000;
const QString EmptyText = QStringLiteral("Keine Logeinträge vorhanden.");

// Notes the folders it is asked to open, so that a test can compare them and no file manager
// starts.
class RecordingFolderOpener : public FolderOpener
{
public:
    void open(const QString &folder) override { folders << folder; }

    QStringList folders;
};

QStringList numbered(int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines << QStringLiteral("12:00:%1 Zeile %2").arg(i % 60).arg(i);
    return lines;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Leaving the function closes the file and so writes out what is still buffered, before a page
    // reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class LogViewerScreenTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // The folder "logs" does not exist until a test creates it, so a test that writes nothing
    // opens the page on a missing folder.
    QString logFile() const { return m_folder.filePath(QStringLiteral("logs/velmora.log")); }

    void writeLog(const QStringList &lines)
    {
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("logs")));
        // An empty list gives a file of zero bytes, not one with a blank line. Otherwise the last
        // line ends in a line break as well. The text goes out as UTF-8 because of the umlauts and
        // symbols.
        writeFile(logFile(), lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    /// Builds the page, shows it and waits until its first load is on screen.
    std::unique_ptr<LogViewerScreen> showScreen()
    {
        auto screen = std::make_unique<LogViewerScreen>(logFile(), m_opener);
        screen->resize(800, 500);
        screen->show();
        // These are EXPECT checks because the ASSERT macros return without a value, which a
        // function with a result does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, WaitMs));
        return screen;
    }

    /// The messages of the listed entries, top down.
    static QStringList shownLines(const LogViewerScreen &screen)
    {
        // Only top rows are read: the details of an entry do not appear here, nor do entries the
        // filter leaves out.
        QStringList lines;
        const LogRecordsModel *model = screen.model();
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->index(row, LogRecordsModel::MessageColumn).data().toString();
        return lines;
    }

    QTemporaryDir m_folder;
    RecordingFolderOpener m_opener;
};

TEST_F(LogViewerScreenTest, ShowsTheNewestLinesAndWhetherOlderOnesAreHidden)
{
    const struct
    {
        int lineCount;
        QStringList shown;
        bool notice;
    } cases[] = {
        {501, numbered(2, 501), true},
        {500, numbered(1, 500), false},
        {3, numbered(1, 3), false},
    };
    for (const auto &c : cases) {
        writeLog(numbered(1, c.lineCount));
        const auto screen = showScreen();
        ASSERT_TRUE(screen->entriesView()->isVisible()) << c.lineCount;
        EXPECT_EQ(shownLines(*screen), c.shown) << c.lineCount;
        EXPECT_EQ(screen->truncatedNotice()->isVisible(), c.notice) << c.lineCount;
        // The wording is compared in every case, as the label holds its text even while it is
        // hidden.
        EXPECT_EQ(screen->truncatedNotice()->text(),
                  QStringLiteral("Ältere Einträge ausgeblendet (max. 500 Zeilen)"));
        EXPECT_FALSE(screen->emptyLabel()->isVisible()) << c.lineCount;
        EXPECT_FALSE(screen->progressRing()->isVisible()) << c.lineCount;
    }
}

TEST_F(LogViewerScreenTest, EmptyOrMissingFileShowsThatThereAreNoEntries)
{
    const struct
    {
        const char *name;
        bool create;
    } cases[] = {{"empty", true}, {"missing", false}};
    for (const auto &c : cases) {
        // On the first pass there is nothing to remove and the result does not matter. On the
        // second this deletes the file of the first case, while the folder around it stays.
        QFile::remove(logFile());
        if (c.create)
            writeLog({});
        ASSERT_EQ(QFile::exists(logFile()), c.create) << c.name;
        const auto screen = showScreen();
        EXPECT_TRUE(screen->emptyLabel()->isVisible()) << c.name;
        EXPECT_EQ(screen->emptyLabel()->text(), EmptyText) << c.name;
        EXPECT_FALSE(screen->entriesView()->isVisible()) << c.name;
        EXPECT_FALSE(screen->truncatedNotice()->isVisible()) << c.name;
    }
}

TEST_F(LogViewerScreenTest, UnreadableFileShowsOneLineWithTheReason)
{
    // Tests run as root, whom file permissions do not stop; a folder cannot be read as a file.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(logFile()));
    const auto screen = showScreen();
    const QStringList lines = shownLines(*screen);
    // Has to stop the test on a mismatch, because constFirst below needs a list that is not empty.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.constFirst().startsWith(QStringLiteral("Fehler beim Lesen: "))) << lines.constFirst().toStdString();
    // Some reason has to follow the prefix; its wording is not compared.
    EXPECT_GT(lines.constFirst().size(), QStringLiteral("Fehler beim Lesen: ").size());
    EXPECT_FALSE(screen->truncatedNotice()->isVisible());
    EXPECT_TRUE(screen->entriesView()->isVisible());
}

TEST_F(LogViewerScreenTest, RefreshIsDisabledWhileLoadingAndShowsTheNewContent)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "holds the load open with a POSIX named pipe in the log file's place; Windows has none";
#else
    writeLog({QStringLiteral("erste Fassung")});
    const auto screen = showScreen();
    EXPECT_EQ(shownLines(*screen), QStringList{QStringLiteral("erste Fassung")});
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_EQ(screen->refreshButton()->label(), QStringLiteral("Aktualisieren"));

    // A named pipe in the file's place holds the read on the other thread open until the
    // test writes the new content: the load is then certainly still running.
    ASSERT_TRUE(QFile::remove(logFile()));
    // Opening a pipe for reading blocks until somebody opens it for writing, and that is what
    // keeps the load going.
    ASSERT_EQ(::mkfifo(QFile::encodeName(logFile()).constData(), 0600), 0);
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    // Gives the pool thread time to reach its open call; the writer below finds a reader only
    // after that.
    QTest::qWait(50);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->refreshButton()->isBusy());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    // Opening the folder does not depend on the load, so this button stays usable.
    EXPECT_TRUE(screen->openFolderButton()->isEnabled());
    EXPECT_TRUE(screen->progressRing()->isVisible());

    // Without blocking: with no reader on the other end the open fails instead of waiting.
    const int pipe = ::open(QFile::encodeName(logFile()).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0) << "nobody reads the log file";
    const QByteArray content("zweite Fassung\n[E] neu\n");
    // The 23 bytes are far below what a pipe takes in one piece, so a single write is enough.
    EXPECT_EQ(::write(pipe, content.constData(), static_cast<size_t>(content.size())), content.size());
    ::close(pipe);
    // Closing the writing end gave the reader its end of file. Without that the read would go on
    // waiting for more and the load would not end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, WaitMs));
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_FALSE(screen->progressRing()->isVisible());
    // The level in brackets stays part of the message, unlike the symbol of a framed entry.
    EXPECT_EQ(shownLines(*screen), QStringList({QStringLiteral("zweite Fassung"), QStringLiteral("[E] neu")}));
#endif
}

TEST_F(LogViewerScreenTest, OpenFolderHandsTheLogFilesFolderToTheOpener)
{
    // No log was written here: the button works without a file and even without the folder.
    const auto screen = showScreen();
    EXPECT_EQ(screen->openFolderButton()->label(), QStringLiteral("Log-Ordner öffnen"));
    ASSERT_TRUE(screen->openFolderButton()->isEnabled());
    QTest::mouseClick(screen->openFolderButton(), Qt::LeftButton);
    // The opener gets the absolute folder without the file name. The second check spells the same
    // folder out, so that the expectation does not rest on QFileInfo alone.
    EXPECT_EQ(m_opener.folders, QStringList{QFileInfo(logFile()).absolutePath()});
    EXPECT_EQ(m_opener.folders, QStringList{m_folder.filePath(QStringLiteral("logs"))});
}

TEST_F(LogViewerScreenTest, NewestEntryIsInViewAfterLoading)
{
    writeLog(numbered(1, 501));
    const auto screen = showScreen();
    const QTreeView *view = screen->entriesView();
    const QScrollBar *scrollBar = view->verticalScrollBar();
    // The range is 0 until the rows are laid out. Without this wait the comparison below could
    // pass as 0 equal to 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrollBar->maximum() > 0; }, WaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(scrollBar->value(), scrollBar->maximum());

    // The page gets smaller when the window does; the newest entry stays in view.
    screen->resize(700, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrollBar->value() == scrollBar->maximum(); }, WaitMs));
    const QModelIndex last = screen->model()->index(screen->model()->rowCount() - 1, LogRecordsModel::MessageColumn);
    EXPECT_EQ(last.data().toString(), numbered(501, 501).constFirst());
    // The whole row has to lie inside the viewport; a row cut off at the lower edge would fail.
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(last))) << view->visualRect(last).top();
}

TEST_F(LogViewerScreenTest, EntriesAreMonospacedSpacedAndColouredByLevel)
{
    const Theme theme;
    // Mixes both spellings of a level, the symbol behind a bar and the letter in brackets. None of
    // the lines has a full frame, and each still becomes an entry of its own.
    writeLog({QStringLiteral("│ ⛔ kaputt"), QStringLiteral("[W] langsam"), QStringLiteral("[D] Detail"),
              QStringLiteral("│ 💡 läuft")});
    const auto screen = showScreen();
    const QTreeView *view = screen->entriesView();
    EXPECT_EQ(view->font().pixelSize(), 12);
    EXPECT_EQ(screen->truncatedNotice()->font().pixelSize(), 12);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);

    // In row order: error, warning, debug, info. Debug is muted, and info has the normal text
    // colour.
    const QColor expected[] = {theme.logError, theme.logWarning, theme.textMuted, theme.text};
    ASSERT_EQ(screen->model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        const QModelIndex message = screen->model()->index(row, LogRecordsModel::MessageColumn);
        EXPECT_EQ(message.data(Qt::ForegroundRole).value<QColor>(), expected[row]) << row;
        EXPECT_EQ(message.data(Qt::FontRole).value<QFont>().pixelSize(), 12) << row;
        // The room a row takes on screen.
        EXPECT_NEAR(view->visualRect(message).height() / QFontMetricsF(view->font()).height(), 1.4, 0.15) << row;
    }
}

/// A log of four entries as the log writes them: an info, an error with its failure and
/// stack, a warning and a debug line.
class LogViewerEntriesTest : public LogViewerScreenTest
{
protected:
    static QStringList entry(const QString &time, const QString &symbol, const QString &message,
                             const QStringList &failure = {})
    {
        QStringList lines{QStringLiteral("┌────")};
        for (const QString &line : failure)
            lines << QStringLiteral("│ ") + line;
        if (!failure.isEmpty())
            lines << QStringLiteral("├┄┄┄┄");
        lines << QStringLiteral("│ %1 (+0:00:01.000000)").arg(time) << QStringLiteral("├┄┄┄┄")
              << QStringLiteral("│ %1 %2").arg(symbol, message) << QStringLiteral("└────");
        return lines;
    }

    // Writes the file before the test body runs, so the tests can open the page straight away. The
    // four entries are also kept apart, which lets the copy test put its expected text together
    // from them.
    void SetUp() override
    {
        LogViewerScreenTest::SetUp();
        m_started = entry(QStringLiteral("09:00:00.000"), QStringLiteral("💡"), QStringLiteral("Dienst gestartet"));
        m_failed = entry(QStringLiteral("09:00:01.000"), QStringLiteral("⛔"), QStringLiteral("Übertragung fehlgeschlagen"),
                         {QStringLiteral("Zugriff verweigert"), QStringLiteral("#0   SidexisService::send"),
                          QStringLiteral("#1   main")});
        m_slow = entry(QStringLiteral("09:00:02.000"), QStringLiteral("⚠️"), QStringLiteral("Postfach langsam"));
        m_detail = entry(QStringLiteral("09:00:03.000"), QStringLiteral("🐛"), QStringLiteral("Patient 7 → DONE"));
        writeLog(m_started + m_failed + m_slow + m_detail);
    }

    // Gives the index in column 0, the one that details hang under and that the view expands.
    QModelIndex row(const LogViewerScreen &screen, int row) const { return screen.model()->index(row, 0); }

    QStringList m_started, m_failed, m_slow, m_detail;
};

TEST_F(LogViewerEntriesTest, EachEntryIsOneRowWithItsStackFoldedUnderIt)
{
    const auto screen = showScreen();
    EXPECT_EQ(shownLines(*screen), QStringList({"Dienst gestartet", "Übertragung fehlgeschlagen", "Postfach langsam",
                                                "Patient 7 → DONE"}));
    EXPECT_EQ(row(*screen, 1).data().toString(), QStringLiteral("09:00:01.000"));
    QTreeView *view = screen->entriesView();
    const QModelIndex failed = row(*screen, 1);
    // The failure line and its two frames.
    EXPECT_EQ(screen->model()->rowCount(failed), 3);
    EXPECT_EQ(screen->model()->rowCount(row(*screen, 0)), 0);
    // Folded: the rows under the entry take no room until it is opened.
    const QModelIndex frame = screen->model()->index(1, LogRecordsModel::MessageColumn, failed);
    EXPECT_FALSE(view->isExpanded(failed));
    // The view returns an invalid rectangle for an index whose parent is collapsed.
    EXPECT_FALSE(view->visualRect(frame).isValid());
    view->expand(failed);
    EXPECT_EQ(frame.data().toString(), QStringLiteral("#0   SidexisService::send"));
    EXPECT_TRUE(view->visualRect(frame).isValid());
    EXPECT_GT(view->visualRect(frame).top(), view->visualRect(failed).top());
}

TEST_F(LogViewerEntriesTest, LevelButtonsAndSearchNarrowTheList)
{
    using Group = LogRecordFilter::Group;
    const auto screen = showScreen();
    const struct
    {
        Group group;
        const char *label;
    } buttons[] = {{Group::Errors, "Fehler"}, {Group::Warnings, "Warnungen"}, {Group::Info, "Info"}, {Group::Debug, "Debug"}};
    // All four levels start switched on, so a new page hides nothing.
    for (const auto &b : buttons) {
        QPushButton *button = screen->levelButton(b.group);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.label));
        EXPECT_TRUE(button->isCheckable());
        EXPECT_TRUE(button->isChecked()) << b.label;
    }

    // The steps build on one another, so their order matters. With the errors switched off as
    // well, the search for "verweig" leaves nothing. Once the search is cleared, only the warning
    // is left, as info, debug and errors are still off.
    const struct
    {
        const char *name;
        std::function<void()> step;
        QStringList shown;
    } steps[] = {
        {"info off", [&] { screen->levelButton(Group::Info)->click(); },
         {"Übertragung fehlgeschlagen", "Postfach langsam", "Patient 7 → DONE"}},
        {"debug off", [&] { screen->levelButton(Group::Debug)->click(); },
         {"Übertragung fehlgeschlagen", "Postfach langsam"}},
        {"search in the failure", [&] { QTest::keyClicks(screen->searchField(), QStringLiteral("verweig")); },
         {"Übertragung fehlgeschlagen"}},
        {"errors off too", [&] { screen->levelButton(Group::Errors)->click(); }, {}},
        {"search cleared", [&] { screen->searchField()->clear(); }, {"Postfach langsam"}},
        {"search spelled out, info back", [&] {
             // Switches both levels back on. "uebertr" then has to find "Übertragung", because the
             // search takes "ue" for "ü", while the info entry has no such word.
             screen->levelButton(Group::Info)->click();
             screen->levelButton(Group::Errors)->click();
             QTest::keyClicks(screen->searchField(), QStringLiteral("uebertr"));
         },
         {"Übertragung fehlgeschlagen"}},
    };
    for (const auto &s : steps) {
        s.step();
        EXPECT_EQ(shownLines(*screen), s.shown) << s.name;
    }
    // A filter that hides everything leaves the list, not the "no entries" text: the file has some.
    EXPECT_TRUE(screen->entriesView()->isVisible());
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
}

TEST_F(LogViewerEntriesTest, CopyPutsTheSelectedEntriesOnTheClipboardAsTheFileHasThem)
{
    const auto screen = showScreen();
    QTreeView *view = screen->entriesView();
    EXPECT_EQ(screen->copyButton()->label(), QStringLiteral("In Zwischenablage kopieren"));
    EXPECT_FALSE(screen->copyButton()->isEnabled());

    // A known old text, so that a copy that does nothing cannot pass on what the clipboard held
    // before.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    // Rows 1 and 3 leave a gap, so the copy must not take in the entry between them. The Rows flag
    // selects every column, yet each entry may appear only once.
    view->selectionModel()->select(row(*screen, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(row(*screen, 3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(screen->copyButton()->isEnabled());
    QTest::mouseClick(screen->copyButton(), Qt::LeftButton);
    // The text holds the frame lines as well and ends without a line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), (m_failed + m_detail).join(QLatin1Char('\n')));

    // Ctrl+C in the list does the same; a selected frame stands for its entry.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    view->expand(row(*screen, 1));
    view->selectionModel()->clearSelection();
    EXPECT_FALSE(screen->copyButton()->isEnabled());
    // Row 2 under the error is its last frame. It is selected before row 0, but the expected text
    // has the info entry first: the order of the file counts, not that of the selection.
    view->selectionModel()->select(screen->model()->index(2, 0, row(*screen, 1)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(row(*screen, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), (m_started + m_failed).join(QLatin1Char('\n')));
}

TEST_F(LogViewerEntriesTest, CtrlFFocusesTheSearchField)
{
    const auto screen = showScreen();
    QApplication::setActiveWindow(screen.get());
    // A widget has the keyboard focus only in the active window, so the check at the end needs
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->entriesView()->setFocus();
    // The key goes to the list, so the shortcut has to work while the focus is outside the search
    // field.
    QTest::keyClick(screen->entriesView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(screen->searchField()->hasFocus());
}

TEST_F(LogViewerScreenTest, ClosingThePageWhileLoadingIsQuiet)
{
    writeLog(numbered(1, 50));
    // Every pool thread waits, so the read cannot end before the page goes.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The waiting tasks hold a reference to this semaphore, so the test may not return before they
    // have ended; waitForDone below sees to that.
    QSemaphore release;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&release] { release.acquire(); });
    auto screen = std::make_unique<LogViewerScreen>(logFile(), m_opener);
    // The read is queued behind the waiting tasks, so the page counts as loading although nothing
    // has been read yet.
    EXPECT_TRUE(screen->isLoading());
    screen.reset();
    // One permit for each waiting task; with fewer, some threads would stay blocked and
    // waitForDone would run into its limit.
    release.release(pool->maxThreadCount());
    // The read finishes and its result is delivered through the event loop to a page that no
    // longer exists; the sanitizer build turns any touch of the old page into a failure.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(WaitMs));
    // Runs the event loop, as a result that is still queued would otherwise not be delivered
    // within this test.
    QTest::qWait(50);
}

} // namespace
