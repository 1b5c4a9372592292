/*
 * Builds a small dialog telling the user that another instance is running but not responding. The
 * constructor does all the work: it sets the texts, lays out the widgets and starts the timer that
 * closes the dialog if nobody does. The static headline() picks the wording.
 */
#include "ui/app/already_running_notice.h"

#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

AlreadyRunningNotice::AlreadyRunningNotice(qint64 holderProcessId, std::chrono::milliseconds closeAfter,
                                           QWidget *parent)
    : QDialog(parent)
    , m_explanation(new QLabel(this))
    , m_close(new QPushButton(QStringLiteral("Schließen"), this))
{
    const Theme theme;
    const QString title = headline(holderProcessId);
    setWindowTitle(QStringLiteral("Velmora"));
    // The window title is only the program name, so assistive tools get the full headline here.
    setAccessibleName(title);

    auto *heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setPixelSize(theme.fontTitle);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setTextFormat(Qt::PlainText);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_explanation->setText(
        QStringLiteral("Das Fenster des laufenden Programms ließ sich nicht nach vorn holen. Warten Sie einen Moment "
                       "und starten Sie Velmora dann erneut. Antwortet es weiterhin nicht, beenden Sie es im "
                       "Task-Manager und starten Sie es neu."));
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setWordWrap(true);
    // A wrapping label has no natural width of its own; the minimum keeps the text from becoming a
    // narrow column.
    m_explanation->setMinimumWidth(theme.dialogWidth);

    // Enter presses this button.
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingLarge);
    layout->setSpacing(theme.spacingMedium);
    layout->addWidget(heading);
    layout->addWidget(m_explanation);
    layout->addSpacing(theme.spacingSmall);
    layout->addLayout(buttons);

    // A timeout ends in reject() and the button in accept(), so the dialog's result tells them
    // apart. With `this` as context, the timer does nothing once the dialog is destroyed.
    QTimer::singleShot(closeAfter, this, &QDialog::reject);
}

QString AlreadyRunningNotice::headline(qint64 holderProcessId)
{
    // 0 or a negative number means the process is not known, so the text names none. An id of 4711
    // gives "(Prozess 4711 antwortet nicht)".
    if (holderProcessId <= 0)
        return QStringLiteral("Velmora läuft bereits (ein anderer Start antwortet nicht)");
    return QStringLiteral("Velmora läuft bereits (Prozess %1 antwortet nicht)").arg(holderProcessId);
}

QString AlreadyRunningNotice::explanation() const
{
    return m_explanation->text();
}
