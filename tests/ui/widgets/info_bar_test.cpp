#include "ui/widgets/info_bar.h"

#include "ui/widgets/bounded_text.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(InfoBarTest, TheTextStandsBesideAShortTitleAndBelowALongOne)
{
    struct Case
    {
        const char *title;
        bool stacked;
    };
    const Case cases[] = {
        {"Konfiguration gespeichert", false},
        {"Fehler beim Speichern", false},
        {"Konfiguration gespeichert, Sidexis-System nicht übernommen", true},
        {"Dienste neu gestartet, REST-API nicht verfügbar:", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        InfoBar bar(Theme::Severity::Warning, QString::fromUtf8(c.title),
                    QStringLiteral("Ausgangspostfach nicht gefunden: C:\\Sidexis\\ausgang\\quillon.sdx"), true);
        bar.resize(560, bar.heightForWidth(560));
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        EXPECT_EQ(bar.isStacked(), c.stacked);
        const auto labels = bar.findChildren<QLabel *>();
        const QLabel *title = nullptr;
        const QLabel *text = nullptr;
        for (const QLabel *label : labels) {
            if (label->text() == bar.title())
                title = label;
            else if (label->text() == bar.text())
                text = label;
        }
        ASSERT_NE(title, nullptr);
        ASSERT_NE(text, nullptr);
        if (c.stacked) {
            EXPECT_GE(text->y(), title->geometry().bottom());
            EXPECT_EQ(text->x(), title->x());
        } else {
            EXPECT_GT(text->x(), title->geometry().right());
            EXPECT_EQ(text->y(), title->y());
        }
        // Nothing of the title is cut off, and the whole bar holds its text.
        EXPECT_GE(title->width(), title->sizeHint().width());
        EXPECT_GE(bar.height(), text->geometry().bottom());
    }
}

// A processing error names its order's patient as a toast's title; an order stored with a
// name of millions of characters gets a title of what a line can show.
TEST(InfoBarTest, AHugeTitleIsCutBeforeItIsLaidOutAndStillNamedWhole)
{
    const QString name(3'000'000, u'M');
    InfoBar bar(Theme::Severity::Error, name, QStringLiteral("Das Röntgenprogramm hat nicht geantwortet."), true);
    bar.resize(560, bar.heightForWidth(560));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_TRUE(bar.isStacked());
    EXPECT_EQ(bar.title(), BoundedText::cut(name));
    EXPECT_EQ(bar.accessibleName(), name);
}

} // namespace
