/*
 * Checks the dialog shown when another start of Velmora does not answer: its headline with and
 * without a process number, and that it ends by a click or by its own timeout.
 */
#include "ui/app/already_running_notice.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(AlreadyRunningNoticeTest, NamesTheRunningProcessWhenItIsKnown)
{
    EXPECT_EQ(AlreadyRunningNotice::headline(4711), QStringLiteral("Velmora läuft bereits (Prozess 4711 antwortet nicht)"));
    // Process number 0 stands for an unknown process, so no number appears in the text.
    EXPECT_EQ(AlreadyRunningNotice::headline(0),
              QStringLiteral("Velmora läuft bereits (ein anderer Start antwortet nicht)"));
}

TEST(AlreadyRunningNoticeTest, EndsWhenClosedOrAfterItsTime)
{
    struct Case
    {
        const char *name;
        bool clickClose;
    };
    for (const Case c : {Case{"closed by the user", true}, Case{"nobody there", false}}) {
        SCOPED_TRACE(c.name);
        // 60 s lies well beyond the 5 s wait below, so only the click can end the first notice in
        // time.
        AlreadyRunningNotice notice(4711, c.clickClose ? 60s : 20ms);
        QSignalSpy finished(&notice, &QDialog::finished);
        notice.open();
        EXPECT_TRUE(notice.accessibleName().startsWith(QStringLiteral("Velmora läuft bereits")));

        if (c.clickClose)
            notice.closeButton()->click();

        // A click may finish the dialog at once; waiting then would be for a second signal.
        EXPECT_TRUE(finished.count() == 1 || finished.wait(5000));
        EXPECT_FALSE(notice.isVisible());
    }
}

} // namespace
