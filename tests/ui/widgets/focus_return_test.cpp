/*
 * Disables and re-enables buttons around a pretended piece of work and checks who holds the focus
 * afterwards. One test drives FocusReturn directly, the other goes through
 * IconLabelButton::setBusy(). The focus has to come back to the button that lost it, except when
 * it was deliberately set on another widget in between.
 */
#include "ui/widgets/focus_return.h"

#include "ui/widgets/icon_label_button.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(FocusReturnTest, APressedButtonGetsTheFocusBackUnlessItWasPutElsewhere)
{
    struct Case
    {
        const char *name;
        bool userMovesFocus;
        bool backOnSave;
    };
    const Case cases[] = {
        {"left alone", false, true},
        {"focus moved by the user meanwhile", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *save = new QPushButton(QStringLiteral("Speichern"), &window);
        auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), &window);
        auto *field = new QLineEdit(&window);
        layout->addWidget(save);
        layout->addWidget(cancel);
        layout->addWidget(field);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        save->setFocus();

        // Both buttons rest while the save runs; Qt moves the focus on twice.
        FocusReturn focus;
        // Disabling the focused button makes Qt pass the focus along the tab chain: from save to
        // cancel, then from cancel to the line edit.
        focus.setEnabled(save, false);
        focus.setEnabled(cancel, false);
        EXPECT_FALSE(save->hasFocus());
        if (c.userMovesFocus) {
            // A widget of its own, since Qt's moves have already left the focus on field; setting
            // it there again would change nothing.
            auto *elsewhere = new QLineEdit(&window);
            layout->addWidget(elsewhere);
            elsewhere->show();
            elsewhere->setFocus();
        }
        focus.setEnabled(save, true);
        focus.setEnabled(cancel, true);
        EXPECT_EQ(save->hasFocus(), c.backOnSave);
    }
}

TEST(FocusReturnTest, ABusyIconLabelButtonHasTheFocusAgainWhenItIsDone)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *refresh = new IconLabelButton(Icon::Refresh, QStringLiteral("Aktualisieren"), &window);
    auto *next = new QPushButton(QStringLiteral("Ordner öffnen"), &window);
    layout->addWidget(refresh);
    layout->addWidget(next);
    // Without an action the button would be disabled and could not take the focus below.
    refresh->setAction([] {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    refresh->setFocus();

    refresh->setBusy(true);
    EXPECT_FALSE(refresh->hasFocus());
    refresh->setBusy(false);
    EXPECT_TRUE(refresh->hasFocus());
}
