/*
 * Runs EnterPressesButton as an event filter on the whole application and counts the clicks that
 * Enter causes. The first test walks a table of button kinds and keys, with a second button in the
 * window that must stay unclicked; the other sends Enter to a button that has been disabled. Both
 * filters live on the stack and are taken off the application when the work with them is done.
 */
#include "ui/widgets/enter_presses_button.h"

#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/toggle_switch.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Case
{
    const char *name;
    // Makes the button under test as a child of the given window, which deletes it at the end of
    // the round.
    std::function<QAbstractButton *(QWidget *)> make;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool pressed;
};

} // namespace

TEST(EnterPressesButtonTest, EnterPressesTheFocusedPushOrToolButtonOnly)
{
    const auto push = [](QWidget *parent) { return new QPushButton(QStringLiteral("Speichern"), parent); };
    const auto iconLabel = [](QWidget *parent) {
        auto *button = new IconLabelButton(Icon::Delete, QStringLiteral("Löschen"), parent);
        button->setAction([] {});
        return button;
    };
    const auto tool = [](QWidget *parent) {
        auto *button = new QToolButton(parent);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    };
    const auto check = [](QWidget *parent) { return new QCheckBox(QStringLiteral("Ausgeblendete"), parent); };
    const auto toggle = [](QWidget *parent) { return new ToggleSwitch(parent); };
    const Case cases[] = {
        {"push button, Enter", push, Qt::Key_Return, Qt::NoModifier, true},
        {"push button, keypad Enter", push, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"icon and label button, Enter", iconLabel, Qt::Key_Return, Qt::NoModifier, true},
        {"tool button, Enter", tool, Qt::Key_Return, Qt::NoModifier, true},
        {"push button, Ctrl+Enter", push, Qt::Key_Return, Qt::ControlModifier, false},
        {"check box, Enter", check, Qt::Key_Return, Qt::NoModifier, false},
        {"switch, Enter", toggle, Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnterPressesButton filter;
        // A new filter goes in for each round and comes out at its end; two installed at once
        // would both see the same key press.
        qApp->installEventFilter(&filter);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QPushButton(QStringLiteral("Abbrechen"), &window);
        QAbstractButton *button = c.make(&window);
        layout->addWidget(other);
        layout->addWidget(button);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QSignalSpy otherClicked(other, &QAbstractButton::clicked);

        // Sent to the native window rather than to the button, so Qt routes the key to the focus
        // widget as it does for a real one.
        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(clicked.size(), c.pressed ? 1 : 0);
        EXPECT_TRUE(otherClicked.isEmpty());
        qApp->removeEventFilter(&filter);
    }
}

TEST(EnterPressesButtonTest, ADisabledButtonIsNotPressed)
{
    EnterPressesButton filter;
    qApp->installEventFilter(&filter);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new IconLabelButton(Icon::Delete, QStringLiteral("Löschen"), &window);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int actions = 0;
    // The action comes first because a disabled widget cannot take the focus; it is replaced by an
    // empty one once the focus is set.
    button->setAction([&actions] { ++actions; });
    button->setFocus();
    // Without an action the button is disabled; a key sent to it straight must do nothing.
    button->setAction({});
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(actions, 0);
    qApp->removeEventFilter(&filter);
}
