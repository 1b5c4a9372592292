/*
 * Lays out two path fields and a name box and ties them to a shared settings form. Every edit is
 * written to the form at once, so the form holds the current entries without a separate step to
 * collect them. The other direction is not automatic: after the form has been changed elsewhere,
 * showForm() has to be called. The tab keeps a reference to the form, which must therefore outlive
 * it.
 */
#include "ui/features/settings/pfade_tab.h"

#include "ui/widgets/theme.h"
#include "ui/features/settings/path_field.h"
#include "ui/features/settings/settings_form.h"
#include "ui/features/settings/tab_column.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const char *const InboxLabel = "Eingangspostfach (Auftrag an BVS)";
const char *const InboxPlaceholder = "C:\\Pfad\\zur\\sidexis.sdx";
const char *const OutboxLabel = "Ausgangspostfach (Antwort von BVS)";
const char *const OutboxPlaceholder = "C:\\Pfad\\zur\\quillon.sdx";
const char *const StationNameLabel = "Stationsname";
const char *const StationNamePlaceholder = "Hostname des Rechners";
// Given without a dot, as the path field expects its extensions.
const char *const MailboxExtension = "sdx";

} // namespace

// Both fields get their own copy of `io` and the same picker. They are created without a parent;
// the layouts below hand them to the widget tree.
PfadeTab::PfadeTab(SettingsForm &form, FilePicker &picker, BlockingIo io, std::chrono::milliseconds debounce,
                   QWidget *parent)
    : QWidget(parent)
    , m_form(form)
    , m_inbox(new PathField(QString::fromUtf8(InboxLabel), QString::fromUtf8(InboxPlaceholder),
                            {QString::fromUtf8(MailboxExtension)}, picker, io, debounce))
    , m_outbox(new PathField(QString::fromUtf8(OutboxLabel), QString::fromUtf8(OutboxPlaceholder),
                             {QString::fromUtf8(MailboxExtension)}, picker, io, debounce))
    , m_stationName(new QLineEdit)
{
    const Theme theme;
    auto *body = new TabColumn(this);

    auto *stationLabel = new QLabel(QString::fromUtf8(StationNameLabel));
    stationLabel->setBuddy(m_stationName);
    m_stationName->setPlaceholderText(QString::fromUtf8(StationNamePlaceholder));
    auto *station = new QVBoxLayout;
    station->setSpacing(theme.spacingXSmall);
    station->addWidget(stationLabel);
    station->addWidget(m_stationName);

    body->column()->addWidget(m_inbox);
    body->column()->addWidget(m_outbox);
    body->column()->addLayout(station);
    body->column()->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);

    // The text is stored as typed; the path check trims only its own copy.
    connect(m_inbox, &PathField::textChanged, this, [this](const QString &text) { m_form.inboxPath = text; });
    connect(m_outbox, &PathField::textChanged, this, [this](const QString &text) { m_form.outboxPath = text; });
    connect(m_stationName, &QLineEdit::textChanged, this, [this](const QString &text) { m_form.stationName = text; });
}

// Each setText() that changes a box also fires its textChanged, which writes the same value back
// to the form. That does no harm, because each box writes only its own field.
void PfadeTab::showForm()
{
    m_inbox->setText(m_form.inboxPath);
    m_outbox->setText(m_form.outboxPath);
    m_stationName->setText(m_form.stationName);
}
