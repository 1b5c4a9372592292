/*
 * Tests the dashboard against a real database: a test stores orders and systems, opens the screen,
 * waits until it has caught up and then reads the banner, the key figures and the cards. Data
 * reaches the screen asynchronously, so each check of stored content comes after a wait for some
 * text or row. The time comes from a member of the fixture that a test can set, which makes
 * greetings, dates and the change of day predictable. Two further inputs are set per test: how
 * often the clock ticks and whether the reachability service runs. The redraw counter shows what
 * must not cause a redraw.
 */
#include "ui/features/home/home_screen.h"

#include "workflow/reachability_service.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/reachability_line.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toggle_switch.h"
#include "store/database/database_test.h"
#include "store/repositories/system_repository_impl.h"
#include "ui/features/home/home_hero.h"
#include "ui/features/home/kpi_strip.h"
#include "ui/features/home/kpi_tile.h"
#include "ui/features/home/section_card.h"
#include "ui/features/home/state_badge.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/systems/system_card.h"
#include "ui/features/systems/systems_screen.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using database_testing::DatabaseTest;
using database_testing::RawConnection;

// Holds the parts one test needs: the clock, the reachability service and the screen. The usual
// order is addOrder, open, showsActive and then the checks; a test that needs another tick or
// redraw interval builds m_screen itself.
class HomeScreenTest : public DatabaseTest
{
protected:
    /// Stores an order of XRAY1 (stored with its first order), each a second newer than the last.
    void addOrder(const QString &uuid, const char *state, std::optional<QString> error = std::nullopt,
                  bool hidden = false)
    {
        // Looked up only for the first order, so a test that has already added the system does not
        // get it a second time.
        if (m_sequence == 0 && !run(db().systemDao().getByBvs(QStringLiteral("XRAY1"))))
            addSystem(QStringLiteral("XRAY1"));
        PartialPatient patient = order(uuid, QStringLiteral("XRAY1"));
        patient.state = QString::fromUtf8(state);
        patient.lastname = QStringLiteral("Name-") + uuid;
        // At 09:05 the first order is dated 08:05:00, the next 08:05:01 and so on. All fall on the
        // current day and have distinct times, which gives the lists a fixed order.
        patient.createdAt = m_now.addSecs(-3600 + m_sequence++);
        if (error)
            patient.errortext = *error;
        patient.hidden = hidden;
        run(db().patientDao().insertPatient(patient));
    }

    // The returned reference belongs to m_screen, so it is valid only as long as that screen is.
    HomeScreen &open()
    {
        // With a tick of one hour the clock does not fire during a test, so changes on the screen
        // come from the data.
        m_screen = std::make_unique<HomeScreen>(db().patientDao(), db().systemDao(), m_reachability,
                                                [this] { return m_now; }, 1h);
        m_screen->resize(1100, 800);
        m_screen->show();
        return *m_screen;
    }

    /// Waits until the active orders card counts `count`.
    bool showsActive(int count)
    {
        // Returns false when the time runs out, so callers wrap it in an assertion. The count
        // covers every active order, not just the rows the card has room for.
        return waitUntil([this, count] { return m_screen->ordersCard()->countText() == QString::number(count); });
    }

    static QStringList rowNames(const SectionCard *card)
    {
        // Reads the accessible names, so comparing rows also checks what a screen reader is told.
        QStringList names;
        for (const QWidget *row : card->rows())
            names.append(row->accessibleName());
        return names;
    }

    // A Tuesday morning. The screen reads the time through a function that returns this member, so
    // assigning to it is enough to move the clock.
    QDateTime m_now{QDate(2026, 12, 15), QTime(9, 5)};
    int m_sequence = 0;
    SystemRepositoryImpl m_systemRepository{&db().systemDao()};
    // Not started: every system's reachability is unknown unless a test starts it.
    ReachabilityService m_reachability{m_systemRepository, PathChecks::local(), 1h, [this] { return m_now; }};
    // Declared last and so destroyed first, while the service it was given still exists.
    std::unique_ptr<HomeScreen> m_screen;
};

TEST_F(HomeScreenTest, AnEmptyStoreShowsZerosAndTheQuietTexts)
{
    HomeScreen &screen = open();
    ASSERT_TRUE(waitUntil([&screen] { return screen.hero()->systemsLine() == QStringLiteral("0 Systeme konfiguriert"); }));
    EXPECT_EQ(screen.hero()->dateLine(), QStringLiteral("DIENSTAG, 15. DEZEMBER 2026"));
    EXPECT_EQ(screen.hero()->greeting(), QStringLiteral("Guten Morgen"));
    EXPECT_EQ(screen.hero()->clock(), QStringLiteral("09:05"));
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("Keine aktiven Aufträge. System bereit."));
    // Without any system the dot is grey, not the green of a working setup.
    EXPECT_EQ(screen.hero()->systemsDot(), Theme().inactive);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(screen.keyFigures()->tile(i)->figure(), QStringLiteral("0")) << i;
    EXPECT_EQ(screen.keyFigures()->tile(3)->caption(), QStringLiteral("Alles in Ordnung"));
    EXPECT_EQ(screen.ordersCard()->emptyText(), QStringLiteral("Keine aktiven Aufträge."));
    EXPECT_EQ(screen.systemsCard()->emptyText(), QStringLiteral("Kein System konfiguriert."));
    EXPECT_FALSE(screen.errorsCard()->isVisible());
}

TEST_F(HomeScreenTest, ShowsFiguresCardsAndErrorsFromTheStore)
{
    // Added before the first order, so addOrder finds it and stores no second one.
    addSystem(QStringLiteral("XRAY1"));
    addOrder(QStringLiteral("a"), "PATDATIMPORT");
    addOrder(QStringLiteral("b"), "MMOEXPORT_READY");
    addOrder(QStringLiteral("c"), "MMOEXPORT_READY");
    addOrder(QStringLiteral("d"), "MMOINFEXPORT", QStringLiteral("[STAGE1_BVS_ERROR] Gerät belegt"));
    addOrder(QStringLiteral("e"), "DONE");
    addOrder(QStringLiteral("f"), "MMOINFEXPORT_READY", QStringLiteral("verborgen"), true);

    HomeScreen &screen = open();
    ASSERT_TRUE(showsActive(4));
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("1 Auftrag mit Fehler."));
    EXPECT_EQ(screen.hero()->systemsLine(), QStringLiteral("1 System konfiguriert"));
    // The service has not been started, so the red dot comes from the order with the error.
    EXPECT_EQ(screen.hero()->systemsDot(), Theme().danger);
    // Tile 0 counts today's orders a to e, tile 1 the two that are ready, tile 2 the four that are
    // not done, and tile 3 the one with an error.
    const QStringList figures = {screen.keyFigures()->tile(0)->figure(), screen.keyFigures()->tile(1)->figure(),
                                 screen.keyFigures()->tile(2)->figure(), screen.keyFigures()->tile(3)->figure()};
    // The hidden order counts nowhere.
    EXPECT_EQ(figures, QStringList({"5", "2", "4", "1"}));
    EXPECT_EQ(screen.keyFigures()->tile(3)->caption(), QStringLiteral("Prüfung erforderlich"));
    EXPECT_EQ(screen.keyFigures()->tile(3)->figureColor(), Theme().danger);

    // Newest first, as the store delivers them.
    EXPECT_EQ(rowNames(screen.ordersCard()),
              QStringList({"Name-d, Erika, P-d, XRAY1, Stage 3", "Name-c, Erika, P-c, XRAY1, Bereit",
                           "Name-b, Erika, P-b, XRAY1, Bereit", "Name-a, Erika, P-a, XRAY1, Warten"}));
    // The first row is the newest order, d. Its badge has the step in capitals, while the
    // accessible name says "Stage 3".
    const QList<StateBadge *> badges = screen.ordersCard()->rows().first()->findChildren<StateBadge *>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.first()->text(), QStringLiteral("STAGE 3"));
    EXPECT_EQ(rowNames(screen.systemsCard()), QStringList({"XRAY1 name, XRAY1, VDDS"}));
    EXPECT_TRUE(screen.errorsCard()->isVisible());
    EXPECT_EQ(screen.errorsCard()->countText(), QStringLiteral("1"));
    // The row names both the readable sentence and the stored text, the latter in brackets.
    EXPECT_EQ(rowNames(screen.errorsCard()), QStringList({"Name-d, Erika: Das Röntgenprogramm meldet einen Fehler: "
                                                          "Gerät belegt (Fehlertext: [STAGE1_BVS_ERROR] Gerät belegt)"}));
}

TEST_F(HomeScreenTest, CardsCapTheirRowsButCountEverything)
{
    // The numbers are padded to two digits, giving o00 to o11. The last one stored is the newest
    // and so heads the errors card.
    for (int i = 0; i < 12; ++i)
        addOrder(QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0')), "PATDATIMPORT", QStringLiteral("Fehler %1").arg(i));
    HomeScreen &screen = open();
    ASSERT_TRUE(showsActive(12));
    // The rows stop at the card's limit, while the counts still give all twelve.
    EXPECT_EQ(screen.ordersCard()->rows().size(), HomeScreen::ActiveOrderRows);
    EXPECT_EQ(screen.errorsCard()->countText(), QStringLiteral("12"));
    EXPECT_EQ(screen.errorsCard()->rows().size(), HomeScreen::ErrorRows);
    // "Fehler 11" has no code in brackets, so the row falls back on the general sentence and still
    // shows the stored text.
    EXPECT_EQ(rowNames(screen.errorsCard()).first(),
              QStringLiteral("Name-o11, Erika: Beim Verarbeiten des Auftrags ist ein Fehler aufgetreten. "
                             "(Fehlertext: Fehler 11)"));
}

TEST_F(HomeScreenTest, AnErrorRowShowsTheSentenceAboveTheStoredTextInSmallerTypeWithTheStoredTextAsToolTip)
{
    struct Case
    {
        const char *key;
        QString stored;
        QString sentence;
    };
    // Three ways from a stored text to a sentence: a code behind a prefix gives a fixed sentence,
    // a code followed by the device's own words keeps those words, and a failed start takes the
    // program path out of the quotation marks.
    const Case cases[] = {
        {"a", QStringLiteral("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: BVS did not set READY=1 within 60s"),
         QStringLiteral("Das Röntgenprogramm hat nicht geantwortet.")},
        {"b", QStringLiteral("[STAGE1_BVS_ERROR] Patient gesperrt"),
         QStringLiteral("Das Röntgenprogramm meldet einen Fehler: Patient gesperrt")},
        {"c", QStringLiteral("PATDATIMPORT unexpected error: program \"C:\\BVS\\Patient Import.exe\" could not be "
                             "started: Process failed to start: Das System kann die angegebene Datei nicht finden."),
         QStringLiteral("Das Röntgenprogramm konnte nicht gestartet werden: C:\\BVS\\Patient Import.exe")},
    };
    for (const Case &c : cases)
        addOrder(QString::fromLatin1(c.key), "PATDATIMPORT", c.stored);
    HomeScreen &screen = open();
    ASSERT_TRUE(waitUntil([&screen] { return screen.errorsCard()->rows().size() == 3; }));
    // The card's layout settles once the rows' line breaks are known.
    const SectionCard *card = screen.errorsCard();
    // Wrapped text makes the height depend on the width, so positions are measured only after the
    // card has grown to the height it needs.
    EXPECT_TRUE(waitUntil([card] { return card->height() >= card->heightForWidth(card->width()); }));

    const Theme theme;
    // Newest first.
    const QList<QWidget *> rows = screen.errorsCard()->rows();
    for (int i = 0; i < 3; ++i) {
        // The cases were stored in order a, b, c and the newest comes first, so row 0 belongs to
        // case c at index 2.
        const Case &c = cases[2 - i];
        SCOPED_TRACE(c.key);
        const QWidget *row = rows.at(i);
        QList<const ElidedLabel *> lines;
        for (const ElidedLabel *label : row->findChildren<ElidedLabel *>())
            lines.append(label);
        ASSERT_EQ(lines.size(), 3);
        // findChildren says nothing about positions, so the labels are sorted by their top edge,
        // measured in the row's coordinates.
        std::sort(lines.begin(), lines.end(), [row](const ElidedLabel *a, const ElidedLabel *b) {
            return a->mapTo(row, QPoint(0, 0)).y() < b->mapTo(row, QPoint(0, 0)).y();
        });
        EXPECT_EQ(lines.at(0)->text(), QStringLiteral("Name-%1, Erika").arg(QLatin1String(c.key)));
        EXPECT_EQ(lines.at(1)->text(), c.sentence);
        EXPECT_EQ(lines.at(2)->text(), c.stored);
        // QFontInfo gives the size really used, which is what has to match the theme.
        EXPECT_EQ(QFontInfo(lines.at(1)->font()).pixelSize(), theme.fontCaption);
        EXPECT_EQ(QFontInfo(lines.at(2)->font()).pixelSize(), theme.fontErrorDetail);
        // Every line whole inside its row.
        for (const ElidedLabel *line : lines) {
            // The label's rectangle in the coordinates of the row, as the label may sit deeper
            // inside it.
            const QRect placed(line->mapTo(row, QPoint(0, 0)), line->size());
            EXPECT_TRUE(row->rect().contains(placed)) << line->text().toStdString();
            // A label lower than its wrapped text needs would cut off a line.
            EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        }
        EXPECT_EQ(row->toolTip(), OrderCardText::toolTip(c.stored));
    }
}

// Stored before names had a length limit: the row shows the name cut on its one line and
// still names the whole order to a screen reader.
TEST_F(HomeScreenTest, AnOrderWithAHugeNameShowsItCutOnItsLine)
{
    addSystem(QStringLiteral("XRAY1"));
    // Three million letters: far more than any line can show, and enough to make a slow layout
    // noticeable.
    const QString huge(3'000'000, u'M');
    PartialPatient patient = order(QStringLiteral("a"), QStringLiteral("XRAY1"));
    patient.lastname = huge;
    patient.errortext = QStringLiteral("Datei fehlt");
    patient.createdAt = m_now.addSecs(-60);
    run(db().patientDao().insertPatient(patient));
    HomeScreen &screen = open();
    // The order has an error text and is active, so it appears on both cards; each has to have its
    // row before the loop reads it.
    ASSERT_TRUE(waitUntil([&screen] { return screen.ordersCard()->rows().size() == 1 && screen.errorsCard()->rows().size() == 1; }));
    for (const SectionCard *card : {screen.ordersCard(), screen.errorsCard()}) {
        const QWidget *row = card->rows().constFirst();
        EXPECT_TRUE(row->accessibleName().startsWith(huge + QStringLiteral(", Erika")));
        const QList<ElidedLabel *> labels = row->findChildren<ElidedLabel *>();
        // The label keeps the whole name as its text and only the drawn line is cut, which is why
        // it can be found by the full name.
        const auto name = std::find_if(labels.cbegin(), labels.cend(), [&huge](const ElidedLabel *label) {
            return label->text().startsWith(huge);
        });
        ASSERT_NE(name, labels.cend());
        const QStringList lines = (*name)->linesAt((*name)->width());
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.constFirst().startsWith(QStringLiteral("MMM")));
        EXPECT_TRUE(lines.constFirst().endsWith(QStringLiteral("…")));
        // A hint that grew with the name would ask for a width of millions of pixels.
        EXPECT_LE((*name)->sizeHint().width(), 400);
    }
}

TEST_F(HomeScreenTest, RedrawsWhenAnOrderRowChanges)
{
    addOrder(QStringLiteral("a"), "PATDATIMPORT");
    HomeScreen &screen = open();
    ASSERT_TRUE(showsActive(1));
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("1 aktiver Auftrag in Bearbeitung."));

    // The test writes only to the store and does not tell the screen, so the redraw has to come
    // from the screen watching the table.
    run(db().patientDao().updateState(QStringLiteral("a"), QStringLiteral("MMOEXPORT_READY")));
    ASSERT_TRUE(waitUntil([&screen] { return screen.keyFigures()->tile(1)->figure() == QStringLiteral("1"); }));
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("1 Bild bereit zur Abholung durch Quillon."));

    run(db().patientDao().setError(QStringLiteral("a"), QStringLiteral("Datei fehlt")));
    ASSERT_TRUE(waitUntil([&screen] { return screen.errorsCard()->isVisible(); }));
    // The state is still MMOEXPORT_READY, so an error takes precedence over an image ready for
    // collection in the banner.
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("1 Auftrag mit Fehler."));
}

TEST_F(HomeScreenTest, TheClockTickRedrawsTheHeroOnlyUntilTheDayChanges)
{
    addOrder(QStringLiteral("a"), "PATDATIMPORT");
    // Ticks every 5 ms, so a change of m_now shows up almost at once.
    m_screen = std::make_unique<HomeScreen>(db().patientDao(), db().systemDao(), m_reachability,
                                            [this] { return m_now; }, 5ms);
    ASSERT_TRUE(showsActive(1));
    EXPECT_EQ(m_screen->hero()->clock(), QStringLiteral("09:05"));
    // Kept to compare the pointer later: the same widget means that the card did not rebuild its
    // rows.
    const QWidget *row = m_screen->ordersCard()->rows().value(0);
    const int redraws = m_screen->redrawCount();

    // 10:59:30 plus 31 seconds is 11:00:01, just past the hour at which the greeting changes.
    m_now = QDateTime(QDate(2026, 12, 15), QTime(10, 59, 30)).addSecs(31);
    ASSERT_TRUE(waitUntil([this] { return m_screen->hero()->clock() == QStringLiteral("11:00"); }));
    EXPECT_EQ(m_screen->hero()->greeting(), QStringLiteral("Guten Tag"));
    // The banner has changed, yet the counter has not: a tick within the same day is no full
    // redraw.
    EXPECT_EQ(m_screen->redrawCount(), redraws);
    EXPECT_EQ(m_screen->ordersCard()->rows().value(0), row);
    EXPECT_EQ(m_screen->keyFigures()->tile(0)->figure(), QStringLiteral("1"));

    // After midnight yesterday's order no longer counts as today's.
    m_now = QDateTime(QDate(2026, 12, 16), QTime(0, 1));
    // The stored data is unchanged; only the new date takes the order out of today's figure, and
    // that needs a full redraw.
    ASSERT_TRUE(waitUntil([this] { return m_screen->keyFigures()->tile(0)->figure() == QStringLiteral("0"); }));
    EXPECT_GT(m_screen->redrawCount(), redraws);
}

TEST_F(HomeScreenTest, ABurstOfOrderChangesIsDrawnAtMostOncePerInterval)
{
    constexpr auto interval = 100ms;
    for (int i = 0; i < 40; ++i)
        addOrder(QStringLiteral("o%1").arg(i), "PATDATIMPORT");
    // The clock ticks only once an hour here, so the redraws counted below come from order
    // changes.
    m_screen = std::make_unique<HomeScreen>(db().patientDao(), db().systemDao(), m_reachability,
                                            [this] { return m_now; }, 1h, interval);
    m_screen->show();
    ASSERT_TRUE(showsActive(40));
    // Taken once all 40 orders are shown, so the redraws of the first load are not counted.
    const int before = m_screen->redrawCount();
    QElapsedTimer elapsed;
    elapsed.start();

    for (int i = 0; i < 40; ++i)
        run(db().patientDao().updateState(QStringLiteral("o%1").arg(i), QStringLiteral("MMOEXPORT_READY")));
    ASSERT_TRUE(waitUntil([this] { return m_screen->keyFigures()->tile(1)->figure() == QStringLiteral("40"); }));

    // One at once, then at most one per interval passed (and the last one after the burst).
    const qint64 allowed = 2 + elapsed.elapsed() / interval.count();
    // A burst that took 250 ms may cause 2 + 250 / 100 = 4 redraws, as the whole-number division
    // drops the part interval.
    EXPECT_LE(m_screen->redrawCount() - before, allowed);
    // From 3.8 seconds on the limit above would allow 40 redraws, so on a slow machine this check
    // still rules out one for each change.
    EXPECT_LT(m_screen->redrawCount() - before, 40);
}

TEST_F(HomeScreenTest, TappingTheListCardsAsksForTheirPages)
{
    HomeScreen &screen = open();
    QSignalSpy orders(&screen, &HomeScreen::ordersRequested);
    QSignalSpy systems(&screen, &HomeScreen::systemsRequested);
    QTest::mouseClick(screen.ordersCard(), Qt::LeftButton);
    EXPECT_EQ(orders.size(), 1);
    // A tap asks for the page of its own card only.
    EXPECT_EQ(systems.size(), 0);
    // The second card is triggered from the keyboard, which covers the other way to use it.
    screen.systemsCard()->setFocus();
    QTest::keyClick(screen.systemsCard(), Qt::Key_Return);
    EXPECT_EQ(systems.size(), 1);
    // The errors card leads nowhere.
    EXPECT_FALSE(screen.errorsCard()->isTappable());
}

TEST_F(HomeScreenTest, AFailingStreamCountsAsEmpty)
{
    addSystem(QStringLiteral("XRAY1"));
    {
        // A second connection breaks the store from outside. Foreign keys are switched off so that
        // references between the tables do not stop the drop, and the block closes the connection
        // before the screen opens.
        RawConnection raw(m_path);
        ASSERT_EQ(raw.exec("PRAGMA foreign_keys = OFF; DROP TABLE mmos; DROP TABLE patients;"), SQLITE_OK);
    }
    HomeScreen &screen = open();
    // The systems table is still there, so its line shows that the screen has loaded although the
    // orders cannot be read.
    ASSERT_TRUE(waitUntil([&screen] { return screen.hero()->systemsLine() == QStringLiteral("1 System konfiguriert"); }));
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("Keine aktiven Aufträge. System bereit."));
    EXPECT_EQ(screen.ordersCard()->emptyText(), QStringLiteral("Keine aktiven Aufträge."));
}

TEST_F(HomeScreenTest, HidingTheOnlySystemLeavesTheDashboardWithoutSystems)
{
    addSystem(QStringLiteral("XRAY1"));
    {
        // Hides the system through the systems page itself, on the same store. That page is gone
        // again before the dashboard opens, so the two share nothing but the stored data and the
        // service.
        SystemsScreen systems(db().systemDao(), m_reachability);
        systems.show();
        ASSERT_TRUE(waitUntil([&systems] { return systems.cards().size() == 1; }));
        systems.cards().first()->toggle()->click();
        // The systems page keeps the card with its switch off, whereas the dashboard below no
        // longer counts the system.
        ASSERT_TRUE(waitUntil([&systems] {
            return systems.cards().size() == 1 && !systems.cards().first()->toggle()->isChecked();
        }));
    }
    HomeScreen &screen = open();
    ASSERT_TRUE(waitUntil([&screen] { return screen.systemsCard()->emptyText() == QStringLiteral("Kein System konfiguriert."); }));
    EXPECT_EQ(screen.hero()->systemsLine(), QStringLiteral("0 Systeme konfiguriert"));
    EXPECT_EQ(screen.hero()->systemsDot(), Theme().inactive);
    EXPECT_EQ(screen.systemsCard()->countText(), QStringLiteral("0"));
}

} // namespace

TEST_F(HomeScreenTest, SystemRowsAndTheBannerDotTellWhetherTheSystemsCanBeReached)
{
    PartialSystem working;
    working.pkUuid = QStringLiteral("sys-OPG");
    working.bvs = QStringLiteral("OPG");
    working.name = QStringLiteral("OPG");
    // All three programs point to the same existing file, which makes this the reachable system;
    // XRAY1 has no programs at all.
    working.patdatimport = working.mmoinfexport = working.mmoexport = QStringLiteral(FAKE_BVS_PATH);
    run(db().systemDao().upsert(working));
    addSystem(QStringLiteral("XRAY1")); // registered without exchange programs
    HomeScreen &screen = open();
    ASSERT_TRUE(waitUntil([&screen] { return screen.systemsCard()->rows().size() == 2; }));
    // Before the first check the state is unknown, and that does not turn the dot red.
    EXPECT_EQ(screen.hero()->systemsDot(), Theme().success) << "nothing known yet";

    m_reachability.start();
    // Searches the rows anew on every call, so no pointer to a row is kept across a redraw. Gives
    // null while no row has that name.
    const auto lineOf = [&screen](const QString &name) -> ReachabilityLine * {
        for (QWidget *row : screen.systemsCard()->rows()) {
            if (row->accessibleName().startsWith(name))
                return row->findChild<ReachabilityLine *>();
        }
        return nullptr;
    };
    // The row may be missing for a moment, and its state is empty until a check has ended, so both
    // are tested before the texts are read.
    ASSERT_TRUE(waitUntil([&] {
        return lineOf(QStringLiteral("XRAY1 name")) && lineOf(QStringLiteral("XRAY1 name"))->state();
    }));
    // XRAY1 lacks all three programs, and the reason names PATDATIMPORT.
    const QString reason = QStringLiteral("Programm fehlt: PATDATIMPORT");
    EXPECT_EQ(lineOf(QStringLiteral("OPG"))->text(), QStringLiteral("Erreichbar"));
    EXPECT_EQ(lineOf(QStringLiteral("OPG"))->dotColor(), Theme().success);
    // The time comes from the fixture's clock, not from the computer's.
    EXPECT_EQ(lineOf(QStringLiteral("XRAY1 name"))->text(), QStringLiteral("Nicht erreichbar seit 09:05"));
    EXPECT_EQ(lineOf(QStringLiteral("XRAY1 name"))->dotColor(), Theme().danger);
    EXPECT_EQ(lineOf(QStringLiteral("XRAY1 name"))->toolTip(), reason);
    // Once the state is known it becomes part of the row's accessible name; the reason goes into
    // the description and the tool tip.
    EXPECT_THAT(rowNames(screen.systemsCard()),
                testing::ElementsAre(QStringLiteral("OPG, OPG, VDDS, Erreichbar"),
                                     QStringLiteral("XRAY1 name, XRAY1, VDDS, Nicht erreichbar seit 09:05")));
    EXPECT_EQ(screen.systemsCard()->rows().at(1)->accessibleDescription(), reason);
    EXPECT_EQ(screen.systemsCard()->rows().at(1)->toolTip(), reason);
    EXPECT_EQ(screen.hero()->systemsDot(), Theme().danger) << "no error order, but a system is unreachable";
    // The text of the banner follows the orders alone, so it can report readiness while the dot is
    // red.
    EXPECT_EQ(screen.hero()->message(), QStringLiteral("Keine aktiven Aufträge. System bereit."));

    // Repeated equal checks draw nothing anew.
    const int redraws = screen.redrawCount();
    // A check may end before systemsChanged returns, when the store and the pool are quick.
    QSignalSpy checks(&m_reachability, &ReachabilityService::checkFinished);
    m_reachability.systemsChanged();
    ASSERT_TRUE(waitUntil([&checks] { return !checks.isEmpty(); }));
    // Lets a redraw that the check may have queued take place, as otherwise the unchanged counter
    // would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.redrawCount(), redraws);

    PartialSystem fixed;
    // Same bvs and name as the registered system, now with its three programs filled in.
    fixed.pkUuid = QStringLiteral("sys-XRAY1");
    fixed.bvs = QStringLiteral("XRAY1");
    fixed.name = QStringLiteral("XRAY1 name");
    fixed.patdatimport = fixed.mmoinfexport = fixed.mmoexport = QStringLiteral(FAKE_BVS_PATH);
    run(db().systemDao().upsert(fixed));
    // The service repeats its checks only once an hour, so the test asks for one as soon as the
    // system has changed.
    m_reachability.systemsChanged();
    ASSERT_TRUE(waitUntil([&] {
        const ReachabilityLine *line = lineOf(QStringLiteral("XRAY1 name"));
        return line && line->text() == QStringLiteral("Erreichbar");
    }));
    // The dot turns green again only because no system is left that cannot be reached.
    EXPECT_EQ(screen.hero()->systemsDot(), Theme().success);
}
