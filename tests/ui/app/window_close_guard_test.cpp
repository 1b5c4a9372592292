/*
 * Closes a real window under a WindowCloseGuard and checks what becomes of it. With a tray the
 * window is hidden and hiddenToTray tells whether the hint is due, which a marker file remembers
 * across guards. Without a tray a question opens inside the window, and confirming it emits
 * quitConfirmed and lets the next close pass. The tests poll for the question to appear and to go,
 * since neither is expected to be finished when the call returns.
 */
#include "ui/app/window_close_guard.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WindowCloseGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_window->resize(400, 300);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QString marker() const { return m_dir.filePath(QStringLiteral("tray_hint_shown")); }

    /// The open question, once it is on screen.
    ConfirmDialog *question(WindowCloseGuard &guard)
    {
        // The null check has to come first, as there may be no question yet. After five seconds
        // without a visible one the caller gets null and must assert on it.
        if (!QTest::qWaitFor([&guard] { return guard.openQuestion() && guard.openQuestion()->isVisible(); }, 5000))
            return nullptr;
        return guard.openQuestion();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window = std::make_unique<QWidget>();
};

} // namespace

TEST_F(WindowCloseGuardTest, WithATrayClosingHidesTheWindowAndTheHintComesOncePerDataDirectory)
{
    WindowCloseGuard guard(m_window.get(), true, marker());
    QSignalSpy hidden(&guard, &WindowCloseGuard::hiddenToTray);

    // close() returns false because the close is refused; the window disappears by being hidden
    // instead.
    EXPECT_FALSE(m_window->close());
    EXPECT_FALSE(m_window->isVisible());
    m_window->show();
    EXPECT_FALSE(m_window->close());
    ASSERT_EQ(hidden.size(), 2);
    // The flag is true for the first hiding and false for the second, so the hint is due once.
    EXPECT_TRUE(hidden.at(0).at(0).toBool());
    EXPECT_FALSE(hidden.at(1).at(0).toBool());
    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_EQ(guard.openQuestion(), nullptr);

    // A later run on the same directory remembers it.
    WindowCloseGuard later(m_window.get(), true, marker());
    QSignalSpy laterHidden(&later, &WindowCloseGuard::hiddenToTray);
    m_window->show();
    m_window->close();
    ASSERT_GE(laterHidden.size(), 1);
    // A new guard object reports false at its very first hiding, so the memory lies in the marker
    // file and not in the guard.
    EXPECT_FALSE(laterHidden.at(0).at(0).toBool());
}

TEST_F(WindowCloseGuardTest, WithoutATrayClosingAsksAndOnlyBeendenQuits)
{
    WindowCloseGuard guard(m_window.get(), false, marker());
    QSignalSpy quit(&guard, &WindowCloseGuard::quitConfirmed);

    EXPECT_FALSE(m_window->close());
    ConfirmDialog *dialog = question(guard);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Velmora beenden?"));
    EXPECT_EQ(dialog->message(),
              QStringLiteral("Solange Velmora nicht läuft, nimmt es keine Röntgenaufträge der Praxissoftware an."));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Abbrechen"));
    // Drawn inside the window, not as a window of its own.
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), m_window.get());
    // With the focus on the cancelling button, pressing Space on a question that has just opened
    // does not quit.
    EXPECT_EQ(dialog->focusWidget(), dialog->cancelButton());

    // A second close (or the tray's quit) while it asks raises the same question.
    m_window->close();
    guard.askToQuit();
    EXPECT_EQ(guard.openQuestion(), dialog);

    dialog->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&guard] { return guard.openQuestion() == nullptr; }, 5000));
    // Lets events still in the queue run, so that a quitConfirmed sent late would be caught by the
    // check below.
    QTest::qWait(10);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(quit.isEmpty());

    m_window->close();
    // The cancelled question is gone, so its pointer must not be used again and the new dialog is
    // fetched.
    dialog = question(guard);
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&quit] { return quit.size() == 1; }, 5000));
    // Confirmed: the window may now close.
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST_F(WindowCloseGuardTest, QuittingFromTheTrayShowsTheHiddenWindowWithTheQuestion)
{
    WindowCloseGuard guard(m_window.get(), true, marker());
    m_window->close();
    ASSERT_FALSE(m_window->isVisible());

    // The question is drawn inside the window and could not be seen while that is hidden, so
    // asking has to show the window as well.
    guard.askToQuit();
    EXPECT_TRUE(m_window->isVisible());
    ConfirmDialog *dialog = question(guard);
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.openQuestion() == nullptr; }, 5000));
}

TEST_F(WindowCloseGuardTest, AStopThatIsNotTheUsersClosesWithoutAsking)
{
    WindowCloseGuard guard(m_window.get(), false, marker());
    // Without a tray the close below would open the question; this call lifts that beforehand.
    guard.allowClose();
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(guard.openQuestion(), nullptr);
}
