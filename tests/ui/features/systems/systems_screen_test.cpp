/*
 * Tests the list of systems against a real database. Rows are written through the DAO, the screen
 * loads them asynchronously into cards, and later changes in the store reach the open screen
 * without a reload by the test. Most checks therefore wait for a condition instead of reading the
 * cards straight after a write. The reachability service is shared with the screen from the start
 * but runs in just one test, which needs the cards blank before the first check.
 */
#include "ui/features/systems/systems_screen.h"

#include "workflow/reachability_service.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/reachability_line.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toggle_switch.h"
#include "store/database/daos/system_dao.h"
#include "store/database/database_test.h"
#include "store/repositories/system_repository_impl.h"
#include "ui/features/systems/system_card.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

TEST(SystemCardTest, CaptionNamesTheKeyAndTheInterfaceInUpperCase)
{
    struct Case
    {
        std::optional<QString> interface;
        const char *caption;
    };
    // A missing interface and an empty one both read as VDDS; a stored name is put in upper case,
    // so "slida" becomes SLIDA.
    const Case cases[] = {
        {std::nullopt, "BVS: XRAY1  ·  Schnittstelle: VDDS"},
        {QString(), "BVS: XRAY1  ·  Schnittstelle: VDDS"},
        {QStringLiteral("slida"), "BVS: XRAY1  ·  Schnittstelle: SLIDA"},
        {QStringLiteral("VDDS"), "BVS: XRAY1  ·  Schnittstelle: VDDS"},
    };
    for (const Case &c : cases) {
        System system;
        system.bvs = QStringLiteral("XRAY1");
        system.bvsInterface = c.interface;
        // The expected captions hold a middle dot, which is not ASCII, so the narrow literals are
        // decoded as UTF-8.
        EXPECT_EQ(SystemCard::caption(system), QString::fromUtf8(c.caption));
    }
}

class SystemsScreenTest : public DatabaseTest
{
protected:
    // Writes one row and returns when the store has it. A second call with the same key changes
    // the existing row, which the in-place test uses to rename a system.
    void add(const QString &key, const QString &bvs, const QString &name, std::optional<QString> interface,
             bool hidden)
    {
        PartialSystem system;
        system.pkUuid = key;
        system.bvs = bvs;
        system.name = name;
        system.bvsInterface = interface;
        system.hidden = hidden;
        run(db().systemDao().upsert(system));
    }

    // Replaces the screen of an earlier call, so pointers to its cards are dead afterwards. The
    // reference returned is valid while m_screen holds this screen.
    SystemsScreen &open(bool registrationUnwritten = false)
    {
        m_screen = std::make_unique<SystemsScreen>(db().systemDao(), m_reachability, registrationUnwritten);
        m_screen->resize(800, 500);
        m_screen->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a reference.
        EXPECT_TRUE(waitUntil([this] { return !m_screen->isLoading(); }));
        return *m_screen;
    }

    // A fixed clock: the time 09:05 turns up in the text of an unreachable system.
    QDateTime m_now{QDate(2026, 12, 15), QTime(9, 5)};
    // The order of these members matters. The service is built on the repository and the screen on
    // the service; destruction runs backwards, so the screen goes first and the repository after
    // its users.
    SystemRepositoryImpl m_systemRepository{&db().systemDao()};
    // Started by the tests that look at it; until then no card tells anything.
    ReachabilityService m_reachability{m_systemRepository, PathChecks::local(), std::chrono::hours(1),
                                       [this] { return m_now; }};
    std::unique_ptr<SystemsScreen> m_screen;
};

TEST_F(SystemsScreenTest, ListsEverySystemWithItsSwitchShowingTheStoredValue)
{
    add(QStringLiteral("s1"), QStringLiteral("XRAY1"), QStringLiteral("Röntgen 1"), std::nullopt, false);
    add(QStringLiteral("s2"), QStringLiteral("SIDEXIS"), QStringLiteral("Sidexis"), QStringLiteral("slida"), true);

    const QList<SystemCard *> cards = open().cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->name(), QStringLiteral("Röntgen 1"));
    EXPECT_EQ(cards.at(0)->captionText(), QStringLiteral("BVS: XRAY1  ·  Schnittstelle: VDDS"));
    // The switch shows the opposite of the stored flag: hidden false is a checked switch, hidden
    // true an unchecked one.
    EXPECT_TRUE(cards.at(0)->toggle()->isChecked());
    EXPECT_EQ(cards.at(1)->name(), QStringLiteral("Sidexis"));
    EXPECT_EQ(cards.at(1)->captionText(), QStringLiteral("BVS: SIDEXIS  ·  Schnittstelle: SLIDA"));
    EXPECT_FALSE(cards.at(1)->toggle()->isChecked());
    EXPECT_TRUE(m_screen->message().isEmpty());
}

TEST_F(SystemsScreenTest, TheSwitchWritesTheHiddenFlagAndFollowsTheStore)
{
    add(QStringLiteral("s1"), QStringLiteral("XRAY1"), QStringLiteral("Röntgen 1"), std::nullopt, false);
    open();

    m_screen->cards().first()->toggle()->click();
    // The cards are fetched anew on each try, so the condition sees what the latest delivery left
    // on the screen.
    ASSERT_TRUE(waitUntil([this] {
        const QList<SystemCard *> cards = m_screen->cards();
        return cards.size() == 1 && !cards.first()->toggle()->isChecked();
    }));
    // Read back from the database, since the switch alone would not prove that the flag was
    // written.
    EXPECT_TRUE(run(db().systemDao().getByBvs(QStringLiteral("XRAY1")))->hidden);
    // The only system, hidden, stays listed here.
    EXPECT_TRUE(m_screen->message().isEmpty());

    m_screen->cards().first()->toggle()->click();
    // value(0) gives a null pointer for an empty list, so first() is not reached while there is no
    // card.
    ASSERT_TRUE(waitUntil([this] { return m_screen->cards().value(0) && m_screen->cards().first()->toggle()->isChecked(); }));
    EXPECT_FALSE(run(db().systemDao().getByBvs(QStringLiteral("XRAY1")))->hidden);
}

TEST_F(SystemsScreenTest, ADeliveryUpdatesTheCardsInPlaceSoFocusAndScrollPositionStay)
{
    // The numbers are padded to two digits, 3 becoming "Röntgen 03", so that order by text is also
    // order by number. Unpadded, "Röntgen 10" would sort before "Röntgen 2" and the indexes used
    // below would be wrong.
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("XRAY%1").arg(i),
            QStringLiteral("Röntgen %1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, false);
    open();
    const QList<SystemCard *> before = m_screen->cards();
    ASSERT_EQ(before.size(), 12);
    auto *scroll = m_screen->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The layout must first have given the list something to scroll; with a maximum of 0 the
    // position check below would prove nothing.
    ASSERT_TRUE(waitUntil([scroll] { return scroll->verticalScrollBar()->maximum() > 0; }));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    ToggleSwitch *focused = before.at(11)->toggle();
    // hasFocus() is true only in the active window, so the window is activated before the focus is
    // set.
    m_screen->activateWindow();
    focused->setFocus();
    ASSERT_TRUE(waitUntil([focused] { return focused->hasFocus(); }));

    // A system changes its name, one comes, one goes.
    add(QStringLiteral("s03"), QStringLiteral("XRAY3"), QStringLiteral("Röntgen 03 neu"), std::nullopt, true);
    add(QStringLiteral("s12"), QStringLiteral("XRAY12"), QStringLiteral("Röntgen 12"), std::nullopt, false);
    run(db().systemDao().deleteByUuid(QStringLiteral("s05")));
    // The count alone would be met too early: it is 12 before the changes, 13 after the insert and
    // 12 again after the delete. Together with the last name it holds only when all three changes
    // have arrived.
    ASSERT_TRUE(waitUntil([this] {
        return m_screen->cards().size() == 12 && m_screen->cards().last()->name() == QStringLiteral("Röntgen 12");
    }));

    // Equal pointers prove that cards were kept and not rebuilt. Before, index n held system n;
    // with s05 gone, s06 moves from 6 to 5 and s11 from 11 to 10, and the new s12 takes index 11.
    const QList<SystemCard *> after = m_screen->cards();
    EXPECT_EQ(after.at(3), before.at(3));
    EXPECT_EQ(after.at(3)->name(), QStringLiteral("Röntgen 03 neu"));
    EXPECT_FALSE(after.at(3)->toggle()->isChecked());
    EXPECT_EQ(after.at(5), before.at(6)) << "the card of the system that went is gone";
    EXPECT_EQ(after.at(10), before.at(11));
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    QStringList names;
    for (const SystemCard *card : after)
        names.append(card->name());
    // The renamed and the new system must stand at their sorted places, not at the end or in order
    // of arrival.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
}

TEST_F(SystemsScreenTest, EachVisibleCardTellsWhetherItsSystemCanBeReachedAndFollowsInPlace)
{
    PartialSystem vdds;
    vdds.pkUuid = QStringLiteral("s1");
    vdds.bvs = QStringLiteral("XRAY1");
    vdds.name = QStringLiteral("Röntgen 1");
    // All three steps name the same fake program, so this system has nothing missing and counts as
    // reachable.
    vdds.patdatimport = vdds.mmoinfexport = vdds.mmoexport = QStringLiteral(FAKE_BVS_PATH);
    run(db().systemDao().upsert(vdds));
    // Only a path so far; the folder is deliberately not created until the end of the test. The
    // outbox lies directly in m_dir, so the share is the one folder the reason can name.
    const QString share = m_dir.filePath(QStringLiteral("share"));
    PartialSystem sidexis;
    sidexis.pkUuid = QStringLiteral("s2");
    sidexis.bvs = QStringLiteral("SIDEXIS");
    sidexis.name = QStringLiteral("Sidexis");
    sidexis.bvsInterface = QStringLiteral("SLIDA");
    sidexis.patdatimport = share + QStringLiteral("/inbox.dat");
    sidexis.mmoexport = m_dir.filePath(QStringLiteral("outbox.dat"));
    run(db().systemDao().upsert(sidexis));
    add(QStringLiteral("s3"), QStringLiteral("OLD"), QStringLiteral("Alt"), std::nullopt, true);

    open();
    ASSERT_EQ(m_screen->cards().size(), 3);
    for (const SystemCard *card : m_screen->cards())
        EXPECT_FALSE(card->reachability()->isVisible()) << "nothing is known before the first check";

    m_reachability.start();
    // Finds a card by its key, whatever its place in the list. The cast at the end gives both
    // return statements the same type, without which the lambda's return type could not be
    // deduced.
    const auto cardOf = [this](const char *key) {
        for (SystemCard *card : m_screen->cards()) {
            if (card->systemKey() == QLatin1String(key))
                return card;
        }
        return static_cast<SystemCard *>(nullptr);
    };
    SystemCard *reachable = cardOf("s1");
    SystemCard *unreachable = cardOf("s2");
    ASSERT_TRUE(reachable && unreachable);
    // Waits for both lines, as one result being there says nothing about the other.
    ASSERT_TRUE(waitUntil([&] {
        return !reachable->reachability()->text().isEmpty() && !unreachable->reachability()->text().isEmpty();
    }));
    const QString reason = QStringLiteral("Postfachordner fehlt: ") + QDir::toNativeSeparators(share);
    EXPECT_FALSE(cardOf("s3")->reachability()->isVisible()) << "a hidden system is not checked";
    EXPECT_TRUE(reachable->reachability()->isVisible());
    EXPECT_EQ(reachable->reachability()->text(), QStringLiteral("Erreichbar"));
    EXPECT_EQ(reachable->reachability()->dotColor(), Theme().success);
    EXPECT_TRUE(reachable->reachability()->toolTip().isEmpty());
    EXPECT_EQ(unreachable->reachability()->text(), QStringLiteral("Nicht erreichbar seit 09:05"));
    EXPECT_EQ(unreachable->reachability()->dotColor(), Theme().danger);
    EXPECT_EQ(unreachable->reachability()->toolTip(), reason);
    // The reason is also given as accessible description, on the line and on the card, so it does
    // not depend on hovering with the mouse.
    EXPECT_EQ(unreachable->reachability()->accessibleDescription(), reason);
    EXPECT_EQ(unreachable->accessibleDescription(), reason);

    // The share comes back: the same card says so.
    ReachabilityLine *line = unreachable->reachability();
    ASSERT_TRUE(QDir().mkpath(share));
    // Asks for a new check, and must come after the folder is made, or the check would find the
    // share still missing.
    m_reachability.systemsChanged();
    ASSERT_TRUE(waitUntil([&] { return line->text() == QStringLiteral("Erreichbar"); }));
    // Same card and same line object as before: the result was written into them, and the old
    // reason is cleared in both places.
    EXPECT_EQ(cardOf("s2"), unreachable);
    EXPECT_EQ(unreachable->reachability(), line);
    EXPECT_TRUE(line->toolTip().isEmpty());
    EXPECT_TRUE(unreachable->accessibleDescription().isEmpty());
}

TEST_F(SystemsScreenTest, AFailedWriteLeavesTheSwitchAtTheStoredValue)
{
    add(QStringLiteral("s1"), QStringLiteral("XRAY1"), QStringLiteral("Röntgen 1"), std::nullopt, false);
    open();
    {
        // The trigger is stored in the database file, so it also applies to the DAO's connection.
        // It aborts each UPDATE on systems, which is why the row had to be added, and the screen
        // loaded, beforehand.
        RawConnection raw(m_path);
        ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON systems BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                  SQLITE_OK);
    }
    ToggleSwitch *toggle = m_screen->cards().first()->toggle();
    toggle->click();
    // No event has been processed since the click, so this shows that the switch does not run
    // ahead of the store.
    EXPECT_TRUE(toggle->isChecked());
    // The write has been tried and refused: a later statement on the same thread has its answer.
    run(db().systemDao().getAll());
    // Delivers whatever the refused write may have queued for the screen, so that a late wrong
    // change of the switch would be seen below.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_screen->cards().size(), 1);
    EXPECT_TRUE(m_screen->cards().first()->toggle()->isChecked());
    EXPECT_FALSE(run(db().systemDao().getByBvs(QStringLiteral("XRAY1")))->hidden);
}

TEST_F(SystemsScreenTest, SaysAboveTheListWhenTheRegistryCouldNotBeWritten)
{
    const QString text = QStringLiteral("Velmora ist nicht in C:\\Windows\\vdds_mmi.ini eingetragen (keine "
                                        "Schreibrechte). Einmal als Administrator starten oder neu installieren.");
    EXPECT_EQ(SystemsScreen::registrationUnwrittenText(), text);
    // The case without a system comes first because a system, once added, stays in the database
    // for the rest of the test.
    for (const bool withSystem : {false, true}) {
        if (withSystem)
            add(QStringLiteral("s1"), QStringLiteral("XRAY1"), QStringLiteral("Röntgen 1"), std::nullopt, false);
        for (const bool unwritten : {false, true}) {
            SCOPED_TRACE(std::string(withSystem ? "a system" : "no system") + (unwritten ? ", unwritten" : ""));
            open(unwritten);
            // Searches the whole screen, so a second bar anywhere would be counted too.
            const QList<InfoBar *> bars = m_screen->findChildren<InfoBar *>();
            if (!unwritten) {
                EXPECT_TRUE(bars.isEmpty());
                continue;
            }
            ASSERT_EQ(bars.size(), 1);
            const InfoBar *bar = bars.first();
            EXPECT_TRUE(bar->isVisible());
            EXPECT_EQ(bar->severity(), Theme::Severity::Warning);
            EXPECT_EQ(bar->title(), QStringLiteral("VDDS-Registrierung fehlt"));
            EXPECT_EQ(bar->text(), text);
            // Without a close button the user cannot dismiss the warning.
            EXPECT_EQ(bar->closeButton(), nullptr);
            // The list shows below it as usual.
            EXPECT_EQ(m_screen->cards().size(), withSystem ? 1 : 0);
            // The "no systems" message and the cards exclude each other, and the bar replaces
            // neither.
            EXPECT_EQ(m_screen->message().isEmpty(), withSystem);
        }
    }
}

TEST_F(SystemsScreenTest, ShowsWhenThereIsNoSystemOrTheListCannotBeRead)
{
    EXPECT_EQ(open().message(), QStringLiteral("Keine Systeme konfiguriert."));
    EXPECT_TRUE(m_screen->cards().isEmpty());
    // The first screen is taken down before the tables go, so that only the second one meets the
    // broken database.
    m_screen.reset();

    RawConnection raw(m_path);
    // With foreign keys enforced, SQLite deletes a table's rows before dropping it, and references
    // to them could make that fail.
    ASSERT_EQ(raw.exec("PRAGMA foreign_keys = OFF; DROP TABLE mmos; DROP TABLE patients; DROP TABLE systems;"),
              SQLITE_OK);
    // open() waits for loading to end, so this also shows that a failed read ends it.
    const QString message = open().message();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Fehler: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no such table: systems"))) << message.toStdString();
}

} // namespace
