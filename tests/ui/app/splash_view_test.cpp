/*
 * Checks the two faces of the splash view: the turning ring while starting, and the failure page
 * with a reason, the technical text and its buttons. The fixture shows a real window and records
 * what the buttons cause: opened folders and quits arrive through the injected actions, a retry
 * through a signal. A view built without a folder opener is tested separately.
 */
#include "ui/app/splash_view.h"

#include "ui/platform/folder_opener.h"
#include "ui/widgets/progress_ring.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RecordingFolderOpener : public FolderOpener
{
public:
    void open(const QString &folder) override { opened.append(folder); }
    QStringList opened;
};

class SplashViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_view.resize(1024, 640);
        m_view.show();
        // isVisible() is true for a child only while its window is shown too, so the visibility
        // checks need the view on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    // The view holds a pointer to the opener and a callback that writes the quit counter. Both are
    // declared before it, so they are initialised earlier and destroyed later than the view.
    RecordingFolderOpener m_folders;
    int m_quits = 0;
    SplashView m_view{SplashActions{&m_folders, QStringLiteral("/daten/Velmora/logs"), [this] { ++m_quits; }}};
};

TEST_F(SplashViewTest, WhileStartingShowsOnlyTheTurningRingAndItsText)
{
    EXPECT_FALSE(m_view.isShowingFailure());
    EXPECT_TRUE(m_view.ring()->isVisible());
    EXPECT_TRUE(m_view.startingLabel()->isVisible());
    EXPECT_EQ(m_view.startingLabel()->text(), QStringLiteral("Velmora wird gestartet…"));
    // Naming QWidget as the element type lets label and button pointers share one list; their
    // differing types could not be deduced.
    for (QWidget *failurePart : std::initializer_list<QWidget *>{m_view.titleLabel(), m_view.retryButton(),
                                                                 m_view.openLogButton(), m_view.quitButton()})
        EXPECT_FALSE(failurePart->isVisible());
}

TEST_F(SplashViewTest, AFailureStopsTheRingAndSaysWhyWithTheTechnicalTextBelow)
{
    m_view.showFailure(QStringLiteral("database is locked"));
    EXPECT_TRUE(m_view.isShowingFailure());
    EXPECT_FALSE(m_view.ring()->isVisible());
    EXPECT_FALSE(m_view.ring()->isTurning());
    EXPECT_FALSE(m_view.startingLabel()->isVisible());
    EXPECT_EQ(m_view.titleLabel()->text(), QStringLiteral("Velmora konnte nicht starten"));
    // The known error text is turned into a sentence for staff, while the original text stays
    // available in the details label.
    EXPECT_EQ(m_view.reasonLabel()->text(),
              QStringLiteral("Die Auftragsdatenbank wird von einem anderen Programm verwendet."));
    EXPECT_EQ(m_view.detailsLabel()->text(), QStringLiteral("database is locked"));
    EXPECT_TRUE(m_view.detailsLabel()->isVisible());
    // Below the sentence, smaller, and selectable so that it can be passed on.
    EXPECT_GT(m_view.detailsLabel()->y(), m_view.reasonLabel()->y());
    // pixelSize() returns -1 for a font sized in points, so this comparison relies on both labels
    // having pixel sizes.
    EXPECT_LT(m_view.detailsLabel()->font().pixelSize(), m_view.reasonLabel()->font().pixelSize());
    EXPECT_TRUE(m_view.detailsLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

    const QList<QPushButton *> buttons = {m_view.retryButton(), m_view.openLogButton(), m_view.quitButton()};
    const QStringList labels = {QStringLiteral("Erneut versuchen"), QStringLiteral("Protokoll öffnen"),
                                QStringLiteral("Beenden")};
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), labels[i]);
        EXPECT_TRUE(buttons[i]->isVisible()) << labels[i].toStdString();
        EXPECT_TRUE(buttons[i]->isEnabled()) << labels[i].toStdString();
    }
    EXPECT_TRUE(m_view.retryButton()->isDefault());

    // A retry shows the ring again.
    m_view.showStarting();
    EXPECT_FALSE(m_view.isShowingFailure());
    EXPECT_TRUE(m_view.ring()->isVisible());
    EXPECT_FALSE(m_view.titleLabel()->isVisible());
}

TEST_F(SplashViewTest, EachButtonDoesItsOneThing)
{
    m_view.showFailure(QStringLiteral("Cannot create log folder /daten/Velmora/logs"));
    QSignalSpy retries(&m_view, &SplashView::retryRequested);
    struct Case
    {
        QPushButton *button;
        int retries;
        QStringList opened;
        int quits;
    };
    // The expected values are running totals, as nothing is reset between clicks. The log button's
    // row still expects one retry, which shows that it did not trigger another; the order of the
    // rows therefore matters.
    const Case cases[] = {
        {m_view.retryButton(), 1, {}, 0},
        {m_view.openLogButton(), 1, {QStringLiteral("/daten/Velmora/logs")}, 0},
        {m_view.quitButton(), 1, {QStringLiteral("/daten/Velmora/logs")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(retries.size(), c.retries);
        EXPECT_EQ(m_folders.opened, c.opened);
        EXPECT_EQ(m_quits, c.quits);
    }
}

// Uses its own view, because the fixture's always has a folder opener. The unknown text "boom"
// also shows the general sentence that stands in when no specific reason fits.
TEST(SplashViewWithoutFolderOpenerTest, OffersNoLogButton)
{
    SplashView view;
    view.show();
    view.showFailure(QStringLiteral("boom"));
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.openLogButton()->isVisible());
    EXPECT_EQ(view.reasonLabel()->text(), QStringLiteral("Beim Starten ist ein unerwarteter Fehler aufgetreten."));
}

} // namespace
