/*
 * Tests the confirmation dialog, whose answer a coroutine awaits. askInto() stands for the calling
 * code: it waits for the answer and notes it with the state of the dialog at that moment, while
 * the test presses buttons or keys from outside. The first tests open the dialog without a parent;
 * the fixture puts it over a window with a focused button and a shortcut, to check layout, focus
 * and keys. Every test lets the answer arrive through the event loop before it ends.
 */
#include "ui/widgets/confirm_dialog.h"

#include "ui/widgets/theme.h"

#include <QApplication>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// What the awaiting caller saw. confirmed stays empty until the caller has gone on, so "not
// answered yet" differs from "cancelled".
struct Outcome
{
    std::optional<bool> confirmed;
    bool dialogAliveWhenResumed = false;
};

// Holds the outcome by shared pointer, so writing to it stays valid even if the test body has
// already left through a failed ASSERT. The guard turns null by itself when the dialog is
// destroyed, so the raw pointer is not touched after the wait.
QCoro::Task<> askInto(ConfirmDialog *dialog, std::shared_ptr<Outcome> outcome)
{
    QPointer<ConfirmDialog> guard(dialog);
    outcome->confirmed = co_await ConfirmDialog::ask(dialog);
    outcome->dialogAliveWhenResumed = !guard.isNull();
}

TEST(ConfirmDialogTest, TheCallerGoesOnFromTheEventLoopNotFromInsideTheDialog)
{
    // Delete destroys the dialog with the question still open, as happens when its parent goes.
    // The caller must then get "no" and not wait for ever.
    enum class Answer { Confirm, Cancel, Close, Delete };
    struct Case
    {
        const char *name;
        Answer answer;
        bool confirmed;
    };
    const Case cases[] = {
        {"confirmed", Answer::Confirm, true},
        {"cancelled", Answer::Cancel, false},
        {"closed", Answer::Close, false},
        {"deleted unanswered", Answer::Delete, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made without a parent and not deleted here: an answered dialog disposes of itself, which
        // the guard checks at the end of the loop.
        auto *dialog = new ConfirmDialog(QStringLiteral("Aufträge löschen?"), QStringLiteral("2 Aufträge"),
                                         QStringLiteral("Abbrechen"), QStringLiteral("Löschen"), nullptr);
        QPointer<ConfirmDialog> guard(dialog);
        auto outcome = std::make_shared<Outcome>();
        // A QCoro task starts running at once, so by the time this returns the dialog is already
        // being awaited and the answer below cannot be missed.
        QCoro::Task<> asking = askInto(dialog, outcome);

        switch (c.answer) {
        case Answer::Confirm:
            dialog->confirmButton()->click();
            break;
        case Answer::Cancel:
            dialog->cancelButton()->click();
            break;
        case Answer::Close:
            dialog->reject();
            break;
        case Answer::Delete:
            delete dialog;
            break;
        }

        // Still inside the dialog's own call chain: the caller has not gone on yet.
        EXPECT_FALSE(outcome->confirmed.has_value());
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
        EXPECT_EQ(outcome->confirmed, c.confirmed);
        // An answered dialog is deleted later, so the caller still finds it when it goes on.
        if (c.answer != Answer::Delete) {
            // Does not apply to Delete, where the dialog is gone before the caller goes on.
            EXPECT_TRUE(outcome->dialogAliveWhenResumed);
            EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, 5000));
        }
    }
}

} // namespace

TEST(ConfirmDialogTest, EnterPressesTheFocusedButtonWhichIsTheDefaultChoiceAtFirst)
{
    struct Case
    {
        const char *name;
        ConfirmDialog::DefaultChoice choice;
        // How often Tab is pressed before Enter. From the cancel button one Tab leads to the
        // confirm button, so Enter confirms; a second leads back, so Enter cancels.
        int tabs;
        bool confirmedByEnter;
    };
    const Case cases[] = {
        {"confirm by default", ConfirmDialog::DefaultChoice::Confirm, 0, true},
        {"cancel by default", ConfirmDialog::DefaultChoice::Cancel, 0, false},
        {"cancel by default, Tab to the primary button", ConfirmDialog::DefaultChoice::Cancel, 1, true},
        // Tab goes round the two buttons and never leaves the dialog.
        {"cancel by default, Tab round once", ConfirmDialog::DefaultChoice::Cancel, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dialog = new ConfirmDialog(QStringLiteral("Velmora beenden?"), QStringLiteral("Text"),
                                         QStringLiteral("Abbrechen"), QStringLiteral("Beenden"), nullptr, c.choice);
        QPushButton *preferred =
            c.choice == ConfirmDialog::DefaultChoice::Cancel ? dialog->cancelButton() : dialog->confirmButton();
        auto outcome = std::make_shared<Outcome>();
        QCoro::Task<> asking = askInto(dialog, outcome);
        // The focus is read and keys are sent next, so the dialog has to be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->focusWidget(), preferred);
        // The focus widget is asked for anew on each round, as every Tab moves it.
        for (int tab = 0; tab < c.tabs; ++tab)
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);

        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
        EXPECT_EQ(*outcome->confirmed, c.confirmedByEnter);
    }
}

namespace {

// A window as the dialog meets it in use: a button that has the focus and a Delete shortcut that
// counts how often it fires. The button and the shortcut are children of m_window and are
// destroyed with it; the plain pointers only refer to them.
class ConfirmDialogInWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window->resize(800, 500);
        auto *page = new QVBoxLayout(m_window.get());
        m_before = new QPushButton(QStringLiteral("Löschen"), m_window.get());
        page->addWidget(m_before);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Gives the focus a known place before a dialog opens, so that a test can check it returns
        // there.
        m_before->setFocus();
        m_shortcut = new QShortcut(QKeySequence(Qt::Key_Delete), m_window.get());
        QObject::connect(m_shortcut, &QShortcut::activated, [this] { ++m_shortcutFired; });
    }

    // The task goes out through a parameter, so the test owns it for as long as the question is
    // open. The dialog belongs to the window's tree and cancels by default.
    ConfirmDialog *openDialog(std::shared_ptr<Outcome> outcome, QCoro::Task<> &asking)
    {
        // The page's own widget asks; the dialog covers its window.
        auto *dialog = new ConfirmDialog(QStringLiteral("Aufträge löschen"),
                                         QStringLiteral("4 Auftrag/Aufträge unwiderruflich löschen?"),
                                         QStringLiteral("Abbrechen"), QStringLiteral("Löschen"), m_before,
                                         ConfirmDialog::DefaultChoice::Cancel, ConfirmDialog::Tone::Danger);
        asking = askInto(dialog, std::move(outcome));
        return dialog;
    }

    std::unique_ptr<QWidget> m_window = std::make_unique<QWidget>();
    QPushButton *m_before = nullptr;
    QShortcut *m_shortcut = nullptr;
    int m_shortcutFired = 0;
};

} // namespace

TEST_F(ConfirmDialogInWindowTest, ItDimsTheWholeWindowAndCentresTheCardNoWindowOfItsOwn)
{
    auto outcome = std::make_shared<Outcome>();
    QCoro::Task<> asking;
    ConfirmDialog *dialog = openDialog(outcome, asking);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 5000));
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), m_window.get());
    EXPECT_EQ(dialog->geometry(), m_window->rect());
    EXPECT_EQ(dialog->title(), QStringLiteral("Aufträge löschen"));
    // The card's position is relative to its own parent, so it is mapped into the dialog before
    // the centres are compared.
    const QRect card(dialog->card()->mapTo(dialog, QPoint(0, 0)), dialog->card()->size());
    // One pixel of tolerance, since halving an odd width or height has to round.
    EXPECT_LE(std::abs(card.center().x() - dialog->rect().center().x()), 1);
    EXPECT_LE(std::abs(card.center().y() - dialog->rect().center().y()), 1);

    // It follows the window.
    m_window->resize(1000, 700);
    EXPECT_TRUE(QTest::qWaitFor([this, dialog] { return dialog->geometry() == m_window->rect(); }, 5000));

    // Dimmed outside the card: darker than the window below.
    const QImage shot = m_window->grab().toImage();
    // The point (2, 2) lies in the corner, far from the centred card, so it shows the window
    // through the dimming.
    EXPECT_LT(QColor(shot.pixel(2, 2)).lightness(), m_window->palette().window().color().lightness());
    // Answers the question so that the waiting coroutine can finish before the window is
    // destroyed.
    dialog->reject();
    EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
}

TEST_F(ConfirmDialogInWindowTest, EscCancelsTheWindowsShortcutsRestAndTheFocusComesBack)
{
    auto outcome = std::make_shared<Outcome>();
    QCoro::Task<> asking;
    ConfirmDialog *dialog = openDialog(outcome, asking);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 5000));
    // QApplication::focusWidget() is null while no window of the application is active, so
    // activation comes before the focus check.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ASSERT_EQ(QApplication::focusWidget(), dialog->cancelButton());

    // Entf means the page's deletion; while the question is open it does nothing.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(m_shortcutFired, 0);
    // The key goes to the native window and not to a widget, so that shortcuts and the focus
    // decide who gets it, as with real typing.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
    EXPECT_FALSE(*outcome->confirmed);
    EXPECT_EQ(QApplication::focusWidget(), m_before);

    // The counter-check: the same key fires again once the dialog is answered, so the 0 above came
    // from the open question and not from a shortcut that never worked.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Delete);
    EXPECT_EQ(m_shortcutFired, 1);
}

TEST_F(ConfirmDialogInWindowTest, ADestructivePrimaryButtonIsDrawnInTheErrorColourAndTheTextKeepsNumbersWithWords)
{
    // The theme has to be in force before the dialog is drawn, as the pixels below are compared
    // with its colours.
    Theme::apply(*qApp);
    auto outcome = std::make_shared<Outcome>();
    QCoro::Task<> asking;
    ConfirmDialog *dialog = openDialog(outcome, asking);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }, 5000));
    // message() gives the text as shown: the space after the 4 has become a no-break space, the
    // other spaces are unchanged.
    EXPECT_EQ(dialog->message(), QStringLiteral("4\u00A0Auftrag/Aufträge unwiderruflich löschen?"));

    const Theme theme;
    QPushButton *confirm = dialog->confirmButton();
    const QImage button = confirm->grab().toImage();
    // Inside the border, away from the label.
    EXPECT_EQ(QColor(button.pixel(4, button.height() / 2)).rgb(), theme.danger.rgb());
    // The cancelling button, the default choice, is not drawn as the primary one.
    const QImage cancel = dialog->cancelButton()->grab().toImage();
    // Taken at the same place as on the other button: 4 pixels from the left edge, at half height.
    EXPECT_EQ(QColor(cancel.pixel(4, cancel.height() / 2)).rgb(), theme.card.rgb());
    dialog->reject();
    EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
}

TEST(ConfirmDialogTextTest, ANumberStaysOnTheLineOfTheWordAfterIt)
{
    // Only the space between a number and the word after it is replaced. In "nur 1 Auftrag" the
    // space before the 1 stays breakable, and in "Version 2" no word follows, so the text is
    // unchanged.
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("4 Auftrag/Aufträge unwiderruflich löschen?"),
         QStringLiteral("4\u00A0Auftrag/Aufträge unwiderruflich löschen?")},
        {QStringLiteral("• Sirona: 12 Aufträge"), QStringLiteral("• Sirona: 12\u00A0Aufträge")},
        {QStringLiteral("Pro BVS darf nur 1 Auftrag gleichzeitig"), QStringLiteral("Pro BVS darf nur 1\u00A0Auftrag gleichzeitig")},
        {QStringLiteral("Velmora beenden?"), QStringLiteral("Velmora beenden?")},
        {QStringLiteral("Version 2"), QStringLiteral("Version 2")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConfirmDialog::keepNumbersWithWords(c.text), c.shown) << c.text.toStdString();
}
