/*
 * Asks a yes/no question in a modal dialog and hands the result to a coroutine. ask() opens the
 * dialog and suspends on the shared Answer; done() or the destructor records a result there
 * through _answer(), which queues the resumption on the application object. The dialog, the
 * awaiter and the queued call each share ownership of the Answer, so the coroutine gets its result
 * even when the dialog is already gone.
 */
#include "core/widgets/confirm_dialog.h"

#include "core/widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const QString &title, const QString &message, const QString &cancelLabel,
                             const QString &confirmLabel, QWidget *parent, DefaultChoice defaultChoice)
    : QDialog(parent)
    , m_message(new QLabel(message, this))
    , m_cancel(new QPushButton(cancelLabel, this))
    , m_confirm(new QPushButton(confirmLabel, this))
{
    const Theme theme;
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);

    auto *heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setPixelSize(theme.fontTitle);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    // Markup in the message is shown literally instead of being rendered.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(theme.dialogWidth);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QPushButton *preferred = defaultChoice == DefaultChoice::Cancel ? m_cancel : m_confirm;
    QPushButton *other = preferred == m_cancel ? m_confirm : m_cancel;
    preferred->setDefault(true);
    preferred->setAutoDefault(true);
    // A focused auto-default button takes Enter for itself, so the other button gives that up and
    // Enter goes to the preferred one.
    other->setAutoDefault(false);
    if (defaultChoice == DefaultChoice::Cancel)
        m_cancel->setFocus(Qt::OtherFocusReason);
    // Both slots end in done(), as Escape does, so the answer is recorded in one place.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(theme.spacingSmall);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingLarge);
    layout->setSpacing(theme.spacingMedium);
    layout->addWidget(heading);
    layout->addWidget(m_message);
    layout->addSpacing(theme.spacingSmall);
    layout->addLayout(buttons);
}

QString ConfirmDialog::message() const
{
    return m_message->text();
}

ConfirmDialog::~ConfirmDialog()
{
    // Counts as no only if nothing was answered before; after done() this call changes nothing.
    _answer(false);
}

void ConfirmDialog::done(int result)
{
    QDialog::done(result);
    _answer(result == QDialog::Accepted);
}

void ConfirmDialog::_answer(bool confirmed)
{
    // Tests whether an answer exists, not whether it is yes: a stored false also returns here, and
    // the resumption is queued once.
    if (m_answer->confirmed)
        return;
    m_answer->confirmed = confirmed;
    // The caller goes on from the event loop, never inside done() or the destructor: it may
    // then delete the dialog, open another one or leave the page without pulling the dialog
    // out from under its own call.
    QMetaObject::invokeMethod(
        qApp,
        [answer = m_answer] {
            if (const std::coroutine_handle<> waiting = std::exchange(answer->waiting, nullptr))
                waiting.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> ConfirmDialog::ask(ConfirmDialog *dialog)
{
    QPointer<ConfirmDialog> guard(dialog);
    // Taken before the wait, because the dialog may be deleted during it; the guard is then null.
    std::shared_ptr<Answer> answer = dialog->m_answer;
    dialog->open();
    const bool confirmed = co_await AnswerAwaiter(answer);
    if (guard)
        guard->deleteLater();
    co_return confirmed;
}
