#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

/// A question drawn inside the window, as a Fluent content dialog: a dimmed layer over the
/// whole window and, centred on it, a card with a heading, a message and two buttons, the
/// primary one and the cancelling one. It is no window of its own. While it is open, the
/// keyboard stays in it: Tab goes round its buttons, Enter and Space press the focused one,
/// Esc cancels and the window's shortcuts rest. The default choice is the button that has
/// the focus when it opens; a question where a stray Enter must not confirm takes the
/// cancelling one. Open it with `ask`, which awaits the answer; no nested event loop runs.
class ConfirmDialog : public QWidget
{
    Q_OBJECT

public:
    enum class DefaultChoice { Confirm, Cancel };
    /// How the primary button is drawn: in the accent, or in the error colour for an action
    /// that destroys something.
    enum class Tone { Accent, Danger };

    /// The dialog covers the window of `parent`; without a parent it is a window of its own
    /// (tests only).
    ConfirmDialog(const QString &title, const QString &message, const QString &cancelLabel,
                  const QString &confirmLabel, QWidget *parent, DefaultChoice defaultChoice = DefaultChoice::Confirm,
                  Tone tone = Tone::Accent);
    ~ConfirmDialog() override;

    QString title() const;
    /// The message as shown: a number and the word after it are kept on one line.
    QString message() const;
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    /// The card that holds heading, message and buttons.
    QWidget *card() const { return m_card; }

    /// Shows the dialog and yields whether it was confirmed; closing it any other way, or
    /// deleting it unanswered, is no. The caller resumes from the event loop, never inside the
    /// dialog's own calls. The dialog deletes itself afterwards.
    static QCoro::Task<bool> ask(ConfirmDialog *dialog);

    /// Covers the window and gives the focus to the default choice.
    void open();
    void accept();
    void reject();

    /// `text` with every blank between a number and the following word made non-breaking.
    static QString keepNumbersWithWords(const QString &text);

Q_SIGNALS:
    void finished(bool confirmed);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;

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
    void _finish(bool confirmed);
    void _answer(bool confirmed);
    void _cover();

    std::shared_ptr<Answer> m_answer = std::make_shared<Answer>();
    QWidget *m_host;
    QWidget *m_card;
    QLabel *m_heading;
    QLabel *m_message;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    QPushButton *m_preferred;
    /// Where the focus was when the dialog opened; it goes back there afterwards.
    QPointer<QWidget> m_returnFocus;
};
