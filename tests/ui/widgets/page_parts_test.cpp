/*
 * Checks the two parts a page is made of. The body shows one of ring, message and content at a
 * time, and switching to one must hide or clear the others. The header puts its title on the left
 * and its actions on the right in the order they were added.
 */
#include "ui/widgets/page_body.h"
#include "ui/widgets/page_header.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/theme.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(PageBodyTest, ShowsTheRingFirstThenAMessageOrTheContent)
{
    auto *content = new QLabel(QStringLiteral("Inhalt"));
    PageBody body(content);
    body.resize(400, 300);
    // isVisible() is true only when the ancestors are shown as well, so the checks below need the
    // body on screen.
    body.show();
    EXPECT_TRUE(body.isLoading());
    EXPECT_TRUE(body.ring()->isVisible());
    EXPECT_TRUE(body.message().isEmpty());

    body.showMessage(QStringLiteral("Fehler: kaputt\nzweite Zeile"));
    EXPECT_FALSE(body.isLoading());
    EXPECT_EQ(body.message(), QStringLiteral("Fehler: kaputt\nzweite Zeile"));
    // Plain text keeps a message with angle brackets from being read as markup.
    EXPECT_EQ(body.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(body.ring()->isVisible());

    body.showContent();
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(body.message().isEmpty());

    body.showRing();
    EXPECT_TRUE(body.isLoading());
    EXPECT_FALSE(content->isVisible());
}

TEST(PageHeaderTest, TitleInThePageTitleSizeAndActionsOnTheRightInOrder)
{
    PageHeader header(QStringLiteral("Systeme"));
    auto *save = new QPushButton(QStringLiteral("Speichern"));
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"));
    header.addAction(save);
    header.addAction(cancel);
    header.resize(800, 60);
    header.show();

    EXPECT_EQ(header.title(), QStringLiteral("Systeme"));
    EXPECT_EQ(header.titleLabel()->font().pixelSize(), Theme().fontPageTitle);
    EXPECT_LT(header.titleLabel()->geometry().right(), save->geometry().left());
    EXPECT_LT(save->geometry().right(), cancel->geometry().left());
    // The last column of an 800 wide header is 799, so the last action may end at 798 at the
    // earliest.
    EXPECT_GE(cancel->geometry().right(), header.width() - 2);
}

} // namespace
