/*
 * Asks through the dialog from a coroutine and answers it by button, by closing, by deletion or by
 * the Enter key. The answer reaches the coroutine only from a later turn of the event loop, and
 * the coroutine writes it to a shared outcome that the test polls. Asking has to be under way
 * before the answer is given, so each test starts the coroutine first.
 */
#include "core/widgets/confirm_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The empty optional means that the caller has not gone on yet, which a plain bool could not tell
// apart from a refusal.
struct Outcome
{
    std::optional<bool> confirmed;
    bool dialogAliveWhenResumed = false;
};

// A QCoro task starts at once, so it is already waiting for the answer when this call returns. The
// outcome is passed by value, so the suspended coroutine keeps its own share of it.
QCoro::Task<> askInto(ConfirmDialog *dialog, std::shared_ptr<Outcome> outcome)
{
    QPointer<ConfirmDialog> guard(dialog);
    outcome->confirmed = co_await ConfirmDialog::ask(dialog);
    outcome->dialogAliveWhenResumed = !guard.isNull();
}

TEST(ConfirmDialogTest, TheCallerGoesOnFromTheEventLoopNotFromInsideTheDialog)
{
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
        // Allocated without an owner because the dialog is deleted after its answer; a smart
        // pointer here would delete it a second time.
        auto *dialog = new ConfirmDialog(QStringLiteral("Aufträge löschen?"), QStringLiteral("2 Aufträge"),
                                         QStringLiteral("Abbrechen"), QStringLiteral("Löschen"), nullptr);
        QPointer<ConfirmDialog> guard(dialog);
        auto outcome = std::make_shared<Outcome>();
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
            // Deleting the dialog unanswered must not leave the caller waiting for good: it goes
            // on with false.
            delete dialog;
            break;
        }

        // Still inside the dialog's own call chain: the caller has not gone on yet.
        EXPECT_FALSE(outcome->confirmed.has_value());
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
        // An empty optional is equal to neither true nor false, so this also fails when no answer
        // has arrived.
        EXPECT_EQ(outcome->confirmed, c.confirmed);
        // An answered dialog is deleted later, so the caller still finds it when it goes on.
        if (c.answer != Answer::Delete) {
            EXPECT_TRUE(outcome->dialogAliveWhenResumed);
            EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, 5000));
        }
    }
}

} // namespace

TEST(ConfirmDialogTest, EnterPressesTheDefaultChoice)
{
    struct Case
    {
        const char *name;
        ConfirmDialog::DefaultChoice choice;
        bool confirmedByEnter;
    };
    const Case cases[] = {
        {"confirm by default", ConfirmDialog::DefaultChoice::Confirm, true},
        {"cancel by default", ConfirmDialog::DefaultChoice::Cancel, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dialog = new ConfirmDialog(QStringLiteral("Velmora beenden?"), QStringLiteral("Text"),
                                         QStringLiteral("Abbrechen"), QStringLiteral("Beenden"), nullptr, c.choice);
        QPushButton *preferred =
            c.choice == ConfirmDialog::DefaultChoice::Cancel ? dialog->cancelButton() : dialog->confirmButton();
        // The button that is not the default, whichever of the two that is in this case.
        QPushButton *other = preferred == dialog->cancelButton() ? dialog->confirmButton() : dialog->cancelButton();
        auto outcome = std::make_shared<Outcome>();
        QCoro::Task<> asking = askInto(dialog, outcome);
        // The key press below needs a dialog that is on screen, and asking is what shows it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(preferred->isDefault());
        EXPECT_FALSE(other->isDefault());
        if (c.choice == ConfirmDialog::DefaultChoice::Cancel) {
            EXPECT_EQ(dialog->focusWidget(), dialog->cancelButton());
        }

        // The key goes to the dialog and not to a button, so QDialog itself has to pass Enter on
        // to its default button.
        QTest::keyClick(dialog, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&outcome] { return outcome->confirmed.has_value(); }, 5000));
        EXPECT_EQ(*outcome->confirmed, c.confirmedByEnter);
    }
}
