/*
 * Drives the whole settings tab with an updater and a link opener made for tests. One test follows
 * licence texts from a temporary folder through the asynchronous read into the card. The other
 * clicks the compact switch and checks that the choice outlives both the tab and the settings
 * object. What the tab is given by reference or pointer is declared before it, so that it is
 * destroyed after it.
 */
#include "ui/features/settings/allgemein_tab.h"

#include "ui/platform/url_opener.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/view_preferences.h"
#include "ui/features/settings/about_card.h"
#include "ui/features/settings/licenses_card.h"
#include "ui/features/settings/product_info.h"
#include "support/offline_updater.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct NoUrlOpener : UrlOpener
{
    // Drops the link, so that a test run opens no browser.
    void open(const QUrl &) override {}
};

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE needs a function returning void and leaves this helper only; the calling test
    // runs on. The file is closed, and so flushed, when the helper returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(AllgemeinTabTest, ShowsTheLicencesOfTheProductsFolderBelowTheProductCard)
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("index.txt")), "SQLite.txt\tSQLite 3.40.1\tPublic Domain\r\n");
    write(dir.filePath(QStringLiteral("SQLite.txt")), "The author disclaims copyright to this source code.\r\n");
    testing_support::OfflineUpdater updater;
    NoUrlOpener urls;
    AllgemeinTab tab(ProductInfo{QStringLiteral("1.4.0"), QUrl(), QUrl(), dir.path()}, updater, urls);
    tab.resize(900, 900);
    tab.show();

    LicensesCard *card = tab.licensesCard();
    ASSERT_NE(card, nullptr);
    // The card reads in the background, so the event loop has to run until the result is
    // delivered. The rows and the text are looked at after that.
    ASSERT_TRUE(QTest::qWaitFor([card] { return card->isLoaded(); }, 5000));
    ASSERT_EQ(card->componentList()->count(), 1);
    EXPECT_EQ(card->componentList()->item(0)->text(), QStringLiteral("SQLite 3.40.1 · Public Domain"));
    EXPECT_EQ(card->textView()->toPlainText(), QStringLiteral("The author disclaims copyright to this source code.\n"));
    EXPECT_TRUE(card->isVisible());
    // A widget's own y is relative to its parent. Both positions are mapped to the tab, or they
    // could not be compared.
    EXPECT_GT(card->mapTo(&tab, QPoint()).y(), tab.aboutCard()->mapTo(&tab, QPoint()).y());
}

TEST(AllgemeinTabTest, TheCompactSwitchIsRememberedForTheUserAcrossNewSettingsObjects)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The user's settings in a temporary file: the test never writes the real user's.
    const QString file = dir.filePath(QStringLiteral("user.ini"));
    const auto preferences = [&file] {
        return std::make_unique<ViewPreferences>(std::make_unique<QSettings>(file, QSettings::IniFormat));
    };
    testing_support::OfflineUpdater updater;
    NoUrlOpener urls;
    const ProductInfo product{QStringLiteral("1.4.0"), QUrl(), QUrl(), dir.path()};

    // Without preferences there is nothing to switch.
    EXPECT_EQ(AllgemeinTab(product, updater, urls).compactSwitch(), nullptr);

    // The order matters: a fresh file means not compact, so the first pass switches on, and the
    // second starts from the on state the first one stored. With false first, the check before the
    // click would fail.
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact);
        {
            const auto stored = preferences();
            // The tab gets a plain pointer, so the preferences must outlive it. Both go at the end
            // of this block, and a QSettings object writes its pending changes when destroyed,
            // before the file is opened anew.
            AllgemeinTab tab(product, updater, urls, BlockingIo(), stored.get());
            tab.show();
            ToggleSwitch *toggle = tab.compactSwitch();
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Kompakte Ansicht"));
            const QList<QLabel *> labels = tab.findChildren<QLabel *>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [toggle](const QLabel *label) {
                return label->buddy() == toggle && label->text() == QStringLiteral("Kompakte Ansicht");
            }));
            EXPECT_EQ(toggle->isChecked(), !compact);
            toggle->click();
            EXPECT_EQ(toggle->isChecked(), compact);
        }
        // A new settings object, as at the next start, reads the choice; so does a new tab.
        const auto reread = preferences();
        EXPECT_EQ(reread->compactCards(), compact);
        AllgemeinTab again(product, updater, urls, BlockingIo(), reread.get());
        EXPECT_EQ(again.compactSwitch()->isChecked(), compact);
    }
    // The file that was written is the temporary one.
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace
