#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

/// A confirmation dialog in the window's look: a title, a message and two buttons, the
/// cancelling one and the primary one. Enter presses the default button, the primary one
/// unless the question is one where a stray Enter must not confirm. Open it with `ask`,
/// which shows it window-modal with `open()` and awaits its end; no nested event loop runs.
class ConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    enum class DefaultChoice { Confirm, Cancel };

    ConfirmDialog(const QString &title, const QString &message, const QString &cancelLabel,
                  const QString &confirmLabel, QWidget *parent, DefaultChoice defaultChoice = DefaultChoice::Confirm);

    QString message() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    ~ConfirmDialog() override;

    /// Shows the dialog and yields whether it was confirmed; closing it any other way, or
    /// deleting it unanswered, is no. The caller resumes from the event loop, never inside the
    /// dialog's own calls. The dialog deletes itself afterwards.
    static QCoro::Task<bool> ask(ConfirmDialog *dialog);

    void done(int result) override;

private:
    // Awaiting a signal of the dialog would never end if the dialog were deleted unanswered
    // (the queued resumption goes with it), so the answer lives apart from the dialog.
    struct Answer
    {
        std::optional<bool> confirmed;
        std::coroutine_handle<> waiting;
    };
    class AnswerAwaiter
    {
    public:
        explicit AnswerAwaiter(std::shared_ptr<Answer> answer)
            : m_answer(std::move(answer))
        {
        }
        bool await_ready() const noexcept { return m_answer->confirmed.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { m_answer->waiting = waiting; }
        bool await_resume() const noexcept { return m_answer->confirmed.value_or(false); }

    private:
        std::shared_ptr<Answer> m_answer;
    };
    void _answer(bool confirmed);

    std::shared_ptr<Answer> m_answer = std::make_shared<Answer>();
    QLabel *m_message;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};
