/*
 * Shows an AllgemeinTab over a temporary licence folder and checks that its licences card loads
 * the one listed component, displays its text and sits below the product card. The folder is
 * filled before the tab is built, and the URL opener does nothing.
 */
#include "features/settings/allgemein_tab.h"

#include "core/platform/url_opener.h"
#include "features/settings/about_card.h"
#include "features/settings/licenses_card.h"
#include "features/settings/product_info.h"
#include "support/offline_updater.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct NoUrlOpener : UrlOpener
{
    void open(const QUrl &) override {}
};

// Returns nothing because ASSERT macros work only in void functions.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(AllgemeinTabTest, ShowsTheLicencesOfTheProductsFolderBelowTheProductCard)
{
    QTemporaryDir dir;
    // Tabs part the file name, the title and the licence; the card joins the last two with a dot.
    write(dir.filePath(QStringLiteral("index.txt")), "SQLite.txt\tSQLite 3.40.1\tPublic Domain\r\n");
    write(dir.filePath(QStringLiteral("SQLite.txt")), "The author disclaims copyright to this source code.\r\n");
    testing_support::OfflineUpdater updater;
    NoUrlOpener urls;
    AllgemeinTab tab(ProductInfo{QStringLiteral("1.4.0"), QUrl(), QUrl(), dir.path()}, updater, urls);
    tab.resize(900, 900);
    tab.show();

    LicensesCard *card = tab.licensesCard();
    ASSERT_NE(card, nullptr);
    // Loading may finish after show(), so the wait keeps events running for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([card] { return card->isLoaded(); }, 5000));
    ASSERT_EQ(card->componentList()->count(), 1);
    EXPECT_EQ(card->componentList()->item(0)->text(), QStringLiteral("SQLite 3.40.1 · Public Domain"));
    EXPECT_EQ(card->textView()->toPlainText(), QStringLiteral("The author disclaims copyright to this source code.\n"));
    EXPECT_TRUE(card->isVisible());
    // Both corners are mapped to the tab, since a widget's own y() counts from its parent.
    EXPECT_GT(card->mapTo(&tab, QPoint()).y(), tab.aboutCard()->mapTo(&tab, QPoint()).y());
}

} // namespace
