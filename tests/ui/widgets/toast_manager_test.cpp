/*
 * Shows toasts on a host window and checks their stacking, merging, timing and look. A call to
 * show() either returns a new bar at the bottom of the stack or, for an equal one still on screen,
 * that same bar with its time started afresh. A bar leaves by its button, by its time running out
 * or by giving way to a fourth. It leaves the list at once, but the object is deleted later
 * through the event loop, so tests hold such bars in QPointer or run the deferred deletions
 * themselves. Tests not about time use one hour, so that nothing expires under them.
 */
#include "ui/widgets/toast_manager.h"

#include "ui/widgets/info_bar.h"
#include "support/theme_style_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

int centreX(const QWidget *widget)
{
    // Whole-number halving: a bar 301 wide at x = 250 gives 250 + 150 = 400, the middle of an 800
    // wide host.
    return widget->x() + widget->width() / 2;
}

class ToastManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.resize(800, 600);
        m_host.show();
        // ASSERT_TRUE needs a function without a return value, so the wait is here and not in a
        // constructor. If it fails, the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }

    // A fixture member, so it outlives the managers, which are local to the test bodies and hold a
    // pointer to it.
    QWidget m_host;
};

TEST_F(ToastManagerTest, StacksUpwardsAtTheBottomCentreAndFollowsResizes)
{
    ToastManager toasts(&m_host, 1h);
    InfoBar *first = toasts.show(Theme::Severity::Success, QStringLiteral("Konfiguration gespeichert"));
    InfoBar *second = toasts.show(Theme::Severity::Error, QStringLiteral("Fehler beim Speichern"), QStringLiteral("disk full"));
    // The list runs from oldest to newest, while on screen the newest is lowest.
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({first, second}));
    EXPECT_EQ(second->text(), QStringLiteral("disk full"));
    EXPECT_EQ(centreX(second), m_host.width() / 2);
    EXPECT_LE(second->geometry().bottom(), m_host.height());
    // Together with the line above, the bar's bottom edge must lie in the lowest 60 pixels of the
    // host, without fixing the exact margin.
    EXPECT_GT(second->geometry().bottom(), m_host.height() - 60);
    EXPECT_LT(first->geometry().bottom(), second->geometry().top());

    m_host.resize(1000, 700);
    // Gives the manager a chance to place the bars again if it does so through events.
    QCoreApplication::processEvents();
    EXPECT_EQ(centreX(second), 500);
    EXPECT_GT(second->geometry().bottom(), 700 - 60);
}

TEST_F(ToastManagerTest, ClosesByItsButtonAndTheOthersMoveDown)
{
    ToastManager toasts(&m_host, 1h);
    QPointer<InfoBar> first = toasts.show(Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"));
    InfoBar *second = toasts.show(Theme::Severity::Error, QStringLiteral("Bernd Bau"), QStringLiteral("timeout"));
    const int bottomBefore = second->geometry().bottom();
    second->closeButton()->click();
    // No event is handled after the click, so the closed bar must leave the list and the other
    // must move down within the click itself.
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({first.data()}));
    EXPECT_EQ(first->geometry().bottom(), bottomBefore);
}

TEST_F(ToastManagerTest, ClosesItselfAfterTheDuration)
{
    ToastManager toasts(&m_host, 20ms);
    QPointer<InfoBar> toast = toasts.show(Theme::Severity::Success, QStringLiteral("Konfiguration gespeichert"));
    EXPECT_TRUE(toast->isVisible());
    // The pointer turns null only when the bar is deleted, not when it is merely hidden. The 5000
    // ms are an upper limit: the wait ends as soon as the bar is gone.
    EXPECT_TRUE(QTest::qWaitFor([&toast] { return toast.isNull(); }, 5000));
    EXPECT_TRUE(toasts.toasts().isEmpty());
}

TEST_F(ToastManagerTest, ABarShownUntilClosedOutlivesTheTransientOnesAndClosesByItsButton)
{
    ToastManager toasts(&m_host, 20ms);
    QPointer<InfoBar> kept = toasts.showUntilClosed(Theme::Severity::Error, QStringLiteral("Fehler beim Speichern"),
                                                    QStringLiteral("disk full"));
    // An equal transient bar merges with it and does not give it a time.
    EXPECT_EQ(toasts.show(Theme::Severity::Error, QStringLiteral("Fehler beim Speichern"), QStringLiteral("disk full")),
              kept.data());
    // A transient bar stays as well once an equal one is shown until closed.
    QPointer<InfoBar> madeLasting = toasts.show(Theme::Severity::Warning, QStringLiteral("Achtung"));
    EXPECT_EQ(toasts.showUntilClosed(Theme::Severity::Warning, QStringLiteral("Achtung")), madeLasting.data());
    // Shown last, so any time given to the two above runs out before this one's.
    QPointer<InfoBar> transient = toasts.show(Theme::Severity::Success, QStringLiteral("Konfiguration gespeichert"));

    // The deletion of the transient bar serves as the clock: a time wrongly given to one of the
    // other two would have started earlier and have the same length.
    ASSERT_TRUE(QTest::qWaitFor([&transient] { return transient.isNull(); }, 5000));
    ASSERT_FALSE(kept.isNull());
    ASSERT_FALSE(madeLasting.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({kept.data(), madeLasting.data()}));

    kept->closeButton()->click();
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({madeLasting.data()}));
}

TEST_F(ToastManagerTest, OnlyAToastEqualInSeverityTitleTextAndDetailMergesWithTheOneOnScreen)
{
    struct Case
    {
        const char *name;
        Theme::Severity severity;
        QString title;
        QString text;
        QString detail;
        bool merges;
    };
    const QString detail = QStringLiteral("[STAGE4_TIMEOUT] eins");
    // Apart from the first, each row differs from the toast shown before in exactly one field. The
    // trailing space in "timeout " shows that texts are compared as they are, without trimming.
    const Case cases[] = {
        {"same", Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"), detail, true},
        {"other text", Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout "), detail, false},
        {"other title", Theme::Severity::Error, QStringLiteral("Anna Altmann"), QStringLiteral("timeout"), detail, false},
        {"other severity", Theme::Severity::Warning, QStringLiteral("Anna Alt"), QStringLiteral("timeout"), detail,
         false},
        {"other detail", Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"),
         QStringLiteral("[STAGE4_TIMEOUT] zwei"), false},
        {"no detail", Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case starts with an empty list, so the sizes below count only
        // this case's bars.
        ToastManager toasts(&m_host, 1h);
        InfoBar *first = toasts.show(Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"), detail);
        const QRect placed = first->geometry();
        InfoBar *second = toasts.show(c.severity, c.title, c.text, c.detail);
        // Carries out pending deletions now, so that the checks see what is left after them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(second == first, c.merges);
        EXPECT_EQ(toasts.toasts().size(), c.merges ? 1 : 2);
        EXPECT_TRUE(first->isVisible());
        // A repeat must not move the bar that is already there, while a new toast goes in below it
        // and pushes it up.
        if (c.merges)
            EXPECT_EQ(first->geometry(), placed);
        else
            EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({first, second}));
    }
}

TEST_F(ToastManagerTest, ADetailStandsUnderTheTextInSmallerTypeAndTheBarGrowsToHoldIt)
{
    ToastManager toasts(&m_host, 1h);
    InfoBar *plain = toasts.show(Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("Satz"));
    const QString detail = QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1");
    InfoBar *detailed = toasts.show(Theme::Severity::Error, QStringLiteral("Bernd Bau"), QStringLiteral("Satz"), detail);
    QCoreApplication::processEvents();
    EXPECT_TRUE(plain->detail().isEmpty());
    // Without a detail there must be no label at all, since even an empty one could take up room
    // in the bar.
    EXPECT_EQ(plain->findChildren<QLabel *>(QStringLiteral("InfoBarDetail")).size(), 0);
    ASSERT_EQ(detailed->detail(), detail);

    QLabel *text = nullptr;
    // The text label is recognised by its content, which differs from the title and the detail.
    // The detail label is found by its object name.
    for (QLabel *label : detailed->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Satz"))
            text = label;
    }
    const QList<QLabel *> details = detailed->findChildren<QLabel *>(QStringLiteral("InfoBarDetail"));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(details.size(), 1);
    const QLabel *line = details.first();
    EXPECT_EQ(line->text(), detail);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->font().pixelSize(), Theme().fontErrorDetail);
    // QFont::pixelSize() is −1 for a font set in points, so the sizes are compared through
    // QFontInfo, which resolves both kinds.
    EXPECT_LT(QFontInfo(line->font()).pixelSize(), QFontInfo(text->font()).pixelSize());
    EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Under the text, and all of it inside the bar.
    EXPECT_GE(line->geometry().top(), text->geometry().bottom());
    EXPECT_LE(line->geometry().bottom(), detailed->contentsRect().bottom());
    EXPECT_GT(detailed->height(), plain->height());

    // No event is handled between this call and the search below, so the label must stop being a
    // child of the bar at once. Asking for its later deletion would not be enough.
    detailed->setDetail(QString());
    EXPECT_TRUE(detailed->detail().isEmpty());
    EXPECT_EQ(detailed->findChildren<QLabel *>(QStringLiteral("InfoBarDetail")).size(), 0);
}

TEST_F(ToastManagerTest, AnEqualToastGivesTheOneOnScreenItsFullTimeAgain)
{
    constexpr auto duration = 300ms;
    ToastManager toasts(&m_host, duration);
    const auto showFor = [&toasts](const char *name) {
        return toasts.show(Theme::Severity::Error, QString::fromUtf8(name), QStringLiteral("timeout"));
    };
    QPointer<InfoBar> repeated = showFor("Anna Alt");
    QPointer<InfoBar> single = showFor("Bernd Bau");
    // Both times run out while no event is handled; the repeat arrives before the timers fire.
    QTest::qSleep(static_cast<int>(duration.count()) + 100);
    // 400 ms have passed against a time of 300 ms, so both bars are overdue but still there. The
    // repeat must get the same bar back, and the overdue expiry must no longer close it.
    EXPECT_EQ(showFor("Anna Alt"), repeated.data());

    // Events run again here: the bar that was not repeated goes first, while the repeated one has
    // a fresh 300 ms.
    ASSERT_TRUE(QTest::qWaitFor([&single] { return single.isNull(); }, 5000));
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({repeated.data()}));
    EXPECT_TRUE(repeated->isVisible());
    // Its new time runs out as well.
    EXPECT_TRUE(QTest::qWaitFor([&repeated] { return repeated.isNull(); }, 5000));
    EXPECT_TRUE(toasts.toasts().isEmpty());
}

TEST_F(ToastManagerTest, AtMostThreeAreShownAndTheOldestGivesWayFirst)
{
    ToastManager toasts(&m_host, 1h);
    QList<QPointer<InfoBar>> shown;
    for (const char *name : {"Anna Alt", "Bernd Bau", "Carla Cremer", "Dieter Dorn"})
        shown.append(toasts.show(Theme::Severity::Error, QString::fromUtf8(name), QStringLiteral("timeout")));
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({shown[1].data(), shown[2].data(), shown[3].data()}));
    // The bar is read through its pointer before deletions are carried out, so giving way must
    // hide it at once and delete it only later.
    EXPECT_FALSE(shown[0]->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown[0].isNull());
    // The stack moved down: the newest sits at the bottom, the others above it in order.
    EXPECT_GT(shown[3]->geometry().bottom(), m_host.height() - 60);
    EXPECT_LT(shown[2]->geometry().bottom(), shown[3]->geometry().top());
    EXPECT_LT(shown[1]->geometry().bottom(), shown[2]->geometry().top());

    // A repeat of the one that gave way is new again and pushes out the next oldest.
    InfoBar *again = toasts.show(Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"));
    // Before this call the stack was Bernd, Carla, Dieter. The new bar is a fourth, so Bernd goes
    // and Carla, Dieter, Anna remain.
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({shown[2].data(), shown[3].data(), again}));
}

TEST_F(ToastManagerTest, TenOrdersFailingRoundAfterRoundKeepThreeBarsOnScreen)
{
    ToastManager toasts(&m_host, 1h);
    QList<InfoBar *> lastRound;
    for (int round = 0; round < 3; ++round) {
        lastRound.clear();
        // The titles repeat in every round but never merge: by the time order 7 comes round again,
        // orders 0 to 2 have already pushed the old 7, 8 and 9 off the screen.
        for (int order = 0; order < 10; ++order) {
            lastRound.append(toasts.show(Theme::Severity::Error, QStringLiteral("Patient %1").arg(order),
                                         QStringLiteral("MMOINFEXPORT timeout")));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Of ten bars mid(7) leaves those at 7, 8 and 9. The first seven pointers lead to deleted
        // bars by now and must not be followed.
        EXPECT_EQ(toasts.toasts(), lastRound.mid(7)) << round;
    }
    int covered = 0;
    for (const InfoBar *toast : toasts.toasts())
        covered += toast->height();
    // Three bars together must stay below 200 of the host's 600 pixels. The gaps between them are
    // not counted.
    EXPECT_LT(covered, m_host.height() / 3);
}

TEST_F(ToastManagerTest, ToastsAreFilledWithTheColourOfTheirSeverityUnderTheApplicationStyleSheet)
{
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    const testing_support::ThemeStyleSheet themed;
    // Whatever lies under a toast must not show through it.
    QPalette black = m_host.palette();
    black.setColor(QPalette::Window, Qt::black);
    m_host.setPalette(black);
    // Makes the host paint its black background, so a bar that is not filled, or only partly
    // opaque, would give a darker pixel than expected.
    m_host.setAutoFillBackground(true);

    ToastManager toasts(&m_host, 1h);
    for (const Theme::Severity severity : {Theme::Severity::Error, Theme::Severity::Warning, Theme::Severity::Success,
                                           Theme::Severity::Information}) {
        SCOPED_TRACE(static_cast<int>(severity));
        InfoBar *toast = toasts.show(severity, QStringLiteral("Titel"), QStringLiteral("Text"));
        QCoreApplication::processEvents();
        // The host is grabbed rather than the toast, so the picture holds the bar as it is painted
        // over the black.
        const QImage shot = m_host.grab().toImage();
        // Inside the border, below the texts.
        const QPoint inside(toast->geometry().left() + 3, toast->geometry().bottom() - 2);
        EXPECT_EQ(shot.pixelColor(inside), Theme().infoBarBackground(severity));
        // Closing the bar leaves the stack empty for the next severity.
        toast->closeButton()->click();
    }
}

} // namespace
