/*
 * Checks where toasts sit in their host window, how the remaining one moves when another closes,
 * and that a toast goes away by itself. Each test builds its own manager on the fixture's exposed
 * 800 by 600 host. The duration is an hour where expiry must not disturb the layout, and 20 ms
 * where expiry is what is tested.
 */
#include "core/widgets/toast_manager.h"

#include "core/widgets/info_bar.h"

#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

int centreX(const QWidget *widget)
{
    return widget->x() + widget->width() / 2;
}

class ToastManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.resize(800, 600);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }

    QWidget m_host;
};

TEST_F(ToastManagerTest, StacksUpwardsAtTheBottomCentreAndFollowsResizes)
{
    ToastManager toasts(&m_host, 1h);
    InfoBar *first = toasts.show(Theme::Severity::Success, QStringLiteral("Konfiguration gespeichert"));
    InfoBar *second = toasts.show(Theme::Severity::Error, QStringLiteral("Fehler beim Speichern"), QStringLiteral("disk full"));
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({first, second}));
    EXPECT_EQ(second->text(), QStringLiteral("disk full"));
    EXPECT_EQ(centreX(second), m_host.width() / 2);
    EXPECT_LE(second->geometry().bottom(), m_host.height());
    // Together with the line above, this puts the bottom edge between 541 and 600 in a host 600
    // pixels high.
    EXPECT_GT(second->geometry().bottom(), m_host.height() - 60);
    EXPECT_LT(first->geometry().bottom(), second->geometry().top());

    m_host.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(centreX(second), 500);
    EXPECT_GT(second->geometry().bottom(), 700 - 60);
}

TEST_F(ToastManagerTest, ClosesByItsButtonAndTheOthersMoveDown)
{
    ToastManager toasts(&m_host, 1h);
    QPointer<InfoBar> first = toasts.show(Theme::Severity::Error, QStringLiteral("Anna Alt"), QStringLiteral("timeout"));
    InfoBar *second = toasts.show(Theme::Severity::Error, QStringLiteral("Bernd Bau"), QStringLiteral("timeout"));
    // Taken before the click, because second is not touched again once it has been closed.
    const int bottomBefore = second->geometry().bottom();
    second->closeButton()->click();
    EXPECT_EQ(toasts.toasts(), QList<InfoBar *>({first.data()}));
    EXPECT_EQ(first->geometry().bottom(), bottomBefore);
}

TEST_F(ToastManagerTest, ClosesItselfAfterTheDuration)
{
    ToastManager toasts(&m_host, 20ms);
    QPointer<InfoBar> toast = toasts.show(Theme::Severity::Success, QStringLiteral("Konfiguration gespeichert"));
    EXPECT_TRUE(toast->isVisible());
    // The pointer turns null only when the toast is destroyed, so hiding it would not be enough.
    EXPECT_TRUE(QTest::qWaitFor([&toast] { return toast.isNull(); }, 5000));
    EXPECT_TRUE(toasts.toasts().isEmpty());
}

} // namespace
