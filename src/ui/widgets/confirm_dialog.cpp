#include "ui/widgets/confirm_dialog.h"

#include "ui/widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A Fluent content dialog is at most this wide; its text wraps inside.
constexpr int CardMaximumWidth = 548;

} // namespace

ConfirmDialog::ConfirmDialog(const QString &title, const QString &message, const QString &cancelLabel,
                             const QString &confirmLabel, QWidget *parent, DefaultChoice defaultChoice, Tone tone)
    : QWidget(parent ? parent->window() : nullptr)
    , m_host(parent ? parent->window() : nullptr)
    , m_card(new QFrame(this))
    , m_heading(new QLabel(title, m_card))
    , m_message(new QLabel(keepNumbersWithWords(message), m_card))
    , m_cancel(new QPushButton(cancelLabel))
    , m_confirm(new QPushButton(confirmLabel))
    , m_preferred(defaultChoice == DefaultChoice::Cancel ? m_cancel : m_confirm)
{
    const Theme theme;
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    m_card->setObjectName(QStringLiteral("ContentDialog"));
    m_card->setMaximumWidth(CardMaximumWidth);

    QFont font = m_heading->font();
    font.setPixelSize(theme.fontTitle);
    font.setWeight(QFont::DemiBold);
    m_heading->setFont(font);
    m_heading->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(theme.dialogWidth);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selecting with the mouse must not pull the keyboard off the buttons.
    m_message->setFocusPolicy(Qt::NoFocus);

    // Enter on a button is handled here (the focused one is pressed), not by the buttons'
    // default flag; the flag only gives the primary button its accent look.
    for (QPushButton *button : {m_confirm, m_cancel}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    if (tone == Tone::Danger)
        m_confirm->setProperty("tone", QStringLiteral("danger"));
    else
        m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &ConfirmDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &ConfirmDialog::accept);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    text->setSpacing(theme.spacingMedium);
    text->addWidget(m_heading);
    text->addWidget(m_message);

    auto *band = new QWidget(m_card);
    band->setObjectName(QStringLiteral("ContentDialogButtons"));
    band->setAttribute(Qt::WA_StyledBackground);
    auto *buttons = new QHBoxLayout(band);
    buttons->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    buttons->setSpacing(theme.spacingSmall);
    // Primary first, then the cancelling one, as in every Fluent content dialog.
    m_confirm->setParent(band);
    m_cancel->setParent(band);
    buttons->addWidget(m_confirm, 1);
    buttons->addWidget(m_cancel, 1);

    auto *cardLayout = new QVBoxLayout(m_card);
    // The card's border stays visible around the button band.
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    cardLayout->addLayout(text);
    cardLayout->addWidget(band);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    layout->setRowStretch(0, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(m_card, 1, 1);

    hide();
    if (m_host)
        m_host->installEventFilter(this);
}

ConfirmDialog::~ConfirmDialog()
{
    _answer(false);
}

QString ConfirmDialog::title() const
{
    return m_heading->text();
}

QString ConfirmDialog::message() const
{
    return m_message->text();
}

QString ConfirmDialog::keepNumbersWithWords(const QString &text)
{
    static const QRegularExpression numberThenWord(QStringLiteral("(\\d) (?=\\S)"));
    QString kept = text;
    return kept.replace(numberThenWord, QStringLiteral("\\1") + QChar(0x00A0));
}

void ConfirmDialog::open()
{
    m_returnFocus = m_host ? m_host->focusWidget() : nullptr;
    _cover();
    show();
    raise();
    m_preferred->setFocus(Qt::OtherFocusReason);
}

void ConfirmDialog::accept()
{
    _finish(true);
}

void ConfirmDialog::reject()
{
    _finish(false);
}

void ConfirmDialog::_finish(bool confirmed)
{
    if (m_answer->confirmed)
        return;
    hide();
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished(confirmed);
    _answer(confirmed);
}

void ConfirmDialog::_answer(bool confirmed)
{
    if (m_answer->confirmed)
        return;
    m_answer->confirmed = confirmed;
    // The caller goes on from the event loop, never inside a click or the destructor: it may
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

void ConfirmDialog::_cover()
{
    if (m_host)
        setGeometry(m_host->rect());
    else
        resize(sizeHint().expandedTo(QSize(CardMaximumWidth, CardMaximumWidth / 2)));
}

bool ConfirmDialog::event(QEvent *event)
{
    // The window's shortcuts (switching pages, deleting) rest while the question is open:
    // a key pressed in the dialog stays a key of the dialog.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool ConfirmDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && isVisible()) {
        if (event->type() == QEvent::Resize)
            _cover();
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void ConfirmDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QPushButton *focused = m_confirm->hasFocus() ? m_confirm : m_cancel->hasFocus() ? m_cancel : m_preferred;
        focused->click();
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        focusNextPrevChild(event->key() == Qt::Key_Right);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool ConfirmDialog::focusNextPrevChild(bool)
{
    // Two buttons: forwards and backwards both go to the other one.
    (m_confirm->hasFocus() ? m_cancel : m_confirm)->setFocus(Qt::TabFocusReason);
    return true;
}

void ConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme().smoke);
}

QCoro::Task<bool> ConfirmDialog::ask(ConfirmDialog *dialog)
{
    QPointer<ConfirmDialog> guard(dialog);
    std::shared_ptr<Answer> answer = dialog->m_answer;
    dialog->open();
    const bool confirmed = co_await AnswerAwaiter(answer);
    if (guard)
        guard->deleteLater();
    co_return confirmed;
}
