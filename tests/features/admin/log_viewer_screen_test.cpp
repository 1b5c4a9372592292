/*
 * Drives the log page in a real window against a log file in a temporary folder. The page is
 * usually built through showScreen(), which waits for the background load to end before the test
 * reads the widgets. Two tests hold the load back instead, one with a named pipe and one by
 * occupying the thread pool, so that what happens during a load can be checked without a race.
 */
#include "features/admin/log_viewer_screen.h"

#include "core/platform/folder_opener.h"
#include "core/widgets/icon_label_button.h"
#include "core/widgets/progress_ring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QThreadPool>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <memory>

namespace {

// An upper limit in milliseconds, not a fixed delay: the waits end as soon as their condition
// holds.
constexpr int WaitMs = 10000;
const QString EmptyText = QStringLiteral("Keine Logeinträge vorhanden.");

// Takes the place of a real opener and only records the folders it is given, so a click in a test
// launches nothing.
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

// A failed ASSERT leaves only this function; the caller carries on, with the failure already
// recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class LogViewerScreenTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString logFile() const { return m_folder.filePath(QStringLiteral("logs/velmora.log")); }

    // Replaces the whole file and ends each line with a newline, the last one too. An empty list
    // gives a file of zero bytes rather than one blank line. mkpath also succeeds if the folder is
    // already there, so a test may call this repeatedly.
    void writeLog(const QStringList &lines)
    {
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("logs")));
        writeFile(logFile(), lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

    /// Builds the page, shows it and waits until its first load is on screen.
    std::unique_ptr<LogViewerScreen> showScreen()
    {
        auto screen = std::make_unique<LogViewerScreen>(logFile(), m_opener);
        screen->resize(800, 500);
        screen->show();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns the page.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, WaitMs));
        return screen;
    }

    // Splitting empty text gives a list with one empty string, so an empty view counts as one line
    // here, not none.
    static QStringList shownLines(const LogViewerScreen &screen)
    {
        return screen.linesView()->toPlainText().split(QLatin1Char('\n'));
    }

    // GoogleTest builds a new fixture for each test, so log files and recorded folders do not
    // carry over. The folder is removed along with the fixture.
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
        ASSERT_TRUE(screen->linesView()->isVisible()) << c.lineCount;
        EXPECT_EQ(shownLines(*screen), c.shown) << c.lineCount;
        EXPECT_EQ(screen->truncatedNotice()->isVisible(), c.notice) << c.lineCount;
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
        // Clears what the previous row left; otherwise the "missing" row would load the empty file
        // of the first. The result is ignored because on the first pass there is nothing to
        // remove.
        QFile::remove(logFile());
        if (c.create)
            writeLog({});
        ASSERT_EQ(QFile::exists(logFile()), c.create) << c.name;
        const auto screen = showScreen();
        EXPECT_TRUE(screen->emptyLabel()->isVisible()) << c.name;
        EXPECT_EQ(screen->emptyLabel()->text(), EmptyText) << c.name;
        EXPECT_FALSE(screen->linesView()->isVisible()) << c.name;
        EXPECT_FALSE(screen->truncatedNotice()->isVisible()) << c.name;
    }
}

TEST_F(LogViewerScreenTest, UnreadableFileShowsOneLineWithTheReason)
{
    // Tests run as root, whom file permissions do not stop; a folder cannot be read as a file.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath(logFile()));
    const auto screen = showScreen();
    const QStringList lines = shownLines(*screen);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.constFirst().startsWith(QStringLiteral("Fehler beim Lesen: "))) << lines.constFirst().toStdString();
    // Something must follow the prefix, so a message without a reason fails.
    EXPECT_GT(lines.constFirst().size(), QStringLiteral("Fehler beim Lesen: ").size());
    EXPECT_FALSE(screen->truncatedNotice()->isVisible());
    EXPECT_TRUE(screen->linesView()->isVisible());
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
    // Opening a named pipe for reading blocks until a writer opens it too, which keeps the load
    // waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(logFile()).constData(), 0600), 0);
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    // Runs the event loop for a moment and gives the other thread time to reach its open; the
    // non-blocking open below needs a reader to be there already.
    QTest::qWait(50);
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->refreshButton()->isBusy());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    EXPECT_TRUE(screen->openFolderButton()->isEnabled());
    EXPECT_TRUE(screen->progressRing()->isVisible());

    // Without blocking: with no reader on the other end the open fails instead of waiting.
    const int pipe = ::open(QFile::encodeName(logFile()).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(pipe, 0) << "nobody reads the log file";
    const QByteArray content("zweite Fassung\n[E] neu\n");
    EXPECT_EQ(::write(pipe, content.constData(), static_cast<size_t>(content.size())), content.size());
    ::close(pipe);
    // The close above gives the reader its end of file. While the write end stayed open, a read to
    // the end would keep waiting for more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, WaitMs));
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    EXPECT_FALSE(screen->progressRing()->isVisible());
    EXPECT_EQ(shownLines(*screen), QStringList({QStringLiteral("zweite Fassung"), QStringLiteral("[E] neu")}));
#endif
}

TEST_F(LogViewerScreenTest, OpenFolderHandsTheLogFilesFolderToTheOpener)
{
    // The test itself creates neither the log file nor its folder, and the button must be enabled
    // all the same.
    const auto screen = showScreen();
    EXPECT_EQ(screen->openFolderButton()->label(), QStringLiteral("Log-Ordner öffnen"));
    ASSERT_TRUE(screen->openFolderButton()->isEnabled());
    QTest::mouseClick(screen->openFolderButton(), Qt::LeftButton);
    EXPECT_EQ(m_opener.folders, QStringList{QFileInfo(logFile()).absolutePath()});
    EXPECT_EQ(m_opener.folders, QStringList{m_folder.filePath(QStringLiteral("logs"))});
}

TEST_F(LogViewerScreenTest, NewestLineIsInViewAfterLoading)
{
    writeLog(numbered(1, 501));
    const auto screen = showScreen();
    const QScrollBar *scrollBar = screen->linesView()->verticalScrollBar();
    // Before the text is laid out, value and maximum could both be 0 and the comparison below
    // would hold without any scrolling. A maximum above 0 proves that the text is taller than the
    // view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrollBar->maximum() > 0; }, WaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(scrollBar->value(), scrollBar->maximum());

    // The page gets smaller when the window does; the newest line stays in view.
    screen->resize(700, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrollBar->value() == scrollBar->maximum(); }, WaitMs));
    const QTextEdit *view = screen->linesView();
    const QTextBlock last = view->document()->lastBlock();
    EXPECT_EQ(last.text(), numbered(501, 501).constFirst());
    EXPECT_LE(view->cursorForPosition(QPoint(4, view->viewport()->height() - 4)).block().blockNumber(),
              last.blockNumber());
    EXPECT_GE(view->cursorForPosition(QPoint(4, view->viewport()->height() - 4)).block().blockNumber(),
              last.blockNumber() - 1);
}

TEST_F(LogViewerScreenTest, LinesAreMonospacedSpacedAndColouredByLevel)
{
    const Theme theme;
    // One line per colour, in the same order as the expected list below: error, warning, muted,
    // normal. The first and last carry their marker behind a frame character, so it need not stand
    // at the start.
    writeLog({QStringLiteral("│ ⛔ kaputt"), QStringLiteral("[W] langsam"), QStringLiteral("[D] Detail"),
              QStringLiteral("│ 💡 läuft")});
    const auto screen = showScreen();
    const QTextEdit *view = screen->linesView();
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->font().pixelSize(), 12);
    EXPECT_EQ(screen->truncatedNotice()->font().pixelSize(), 12);
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByKeyboard);

    const QColor expected[] = {theme.logError, theme.logWarning, theme.textMuted, theme.text};
    QTextBlock block = view->document()->firstBlock();
    for (const QColor &colour : expected) {
        ASSERT_TRUE(block.isValid());
        const QList<QTextLayout::FormatRange> formats = block.textFormats();
        ASSERT_FALSE(formats.isEmpty()) << block.text().toStdString();
        EXPECT_EQ(formats.constFirst().format.foreground().color(), colour) << block.text().toStdString();
        // The distance from one line to the next: the room a line takes on screen.
        if (block.next().isValid()) {
            const QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
            const qreal pitch = layout->blockBoundingRect(block.next()).top() - layout->blockBoundingRect(block).top();
            // Compares line pitch with font height instead of fixed pixels, as the font differs
            // between machines. With a height of 15, a pitch of 21 gives exactly 1.4.
            EXPECT_NEAR(pitch / QFontMetricsF(view->font()).height(), 1.4, 0.1) << block.text().toStdString();
        }
        block = block.next();
    }
}

TEST_F(LogViewerScreenTest, SelectedLinesAreCopied)
{
    writeLog({QStringLiteral("[E] eins"), QStringLiteral("zwei")});
    const auto screen = showScreen();
    QTextEdit *view = screen->linesView();
    // A known old content makes a copy that does nothing fail, whatever the clipboard held before.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // The level marker is copied as plain text, and the newline that ends the file does not turn
    // into an extra blank line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[E] eins\nzwei"));
}

TEST_F(LogViewerScreenTest, ClosingThePageWhileLoadingIsQuiet)
{
    writeLog(numbered(1, 50));
    // Every pool thread waits, so the read cannot end before the page goes.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The waiting tasks hold a reference to this semaphore, so they must be finished before the
    // test returns; waitForDone below sees to that.
    QSemaphore release;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&release] { release.acquire(); });
    // Built directly because showScreen() would wait for a load that cannot start until the
    // semaphore is released.
    auto screen = std::make_unique<LogViewerScreen>(logFile(), m_opener);
    EXPECT_TRUE(screen->isLoading());
    // The page has to go before the release: the other way round, the load could finish while the
    // page still exists and the test would miss its case.
    screen.reset();
    release.release(pool->maxThreadCount());
    // The read finishes and its result is delivered through the event loop to a page that no
    // longer exists; the sanitizer build turns any touch of the old page into a failure.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(WaitMs));
    // waitForDone covers only the pool threads; a result queued for this thread is delivered only
    // when its event loop runs.
    QTest::qWait(50);
}

} // namespace
