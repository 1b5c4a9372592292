/*
 * Lays out a port box, a key box that can be masked and a button that runs a restart operation
 * handed in by the creator. Port and key go to the shared settings form as they are entered;
 * showForm() brings the form's values back into the boxes. The restart runs as a task with a busy
 * state around it, and its end is reported by one of two signals. The port hint carries a state of
 * its own, which setRestartPending() switches and a successful restart clears.
 */
#include "ui/features/settings/service_tab.h"

#include "foundation/errors/app_error.h"
#include "ui/widgets/icon_label_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/theme.h"
#include "ui/features/settings/settings_form.h"
#include "ui/features/settings/tab_column.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

const char *const PortLabel = "REST-API Port";
const char *const PortHint = "Standard: 19812 – Änderung erst nach Dienst-Neustart wirksam";
const char *const PortPendingHint = "Neuer Port gespeichert – wirksam nach „Dienste neu starten“";
const char *const ApiKeyLabel = "API-Key (Quillon-Authentifizierung)";
const char *const ApiKeyPlaceholder = "Leer = keine Authentifizierung";
const char *const ShowKeyText = "API-Key anzeigen";
const char *const HideKeyText = "API-Key verbergen";
const char *const ServicesLabel = "Dienste";
const char *const RestartLabel = "Dienste neu starten";
constexpr int PortWidth = 160;
constexpr int SmallStep = 1;
constexpr int LargeStep = 100;

// Stacks a label above its content. The returned layout has no parent yet; the caller must add it
// to another layout, which then takes ownership.
QVBoxLayout *labelled(QLabel *label, QLayout *content, int spacing)
{
    auto *group = new QVBoxLayout;
    group->setSpacing(spacing);
    group->addWidget(label);
    group->addLayout(content);
    return group;
}

} // namespace

ServiceTab::ServiceTab(SettingsForm &form, RestartOperation restart, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
    , m_restartOperation(std::move(restart))
    , m_port(new NumberBox)
    , m_hint(new QLabel(QString::fromUtf8(PortHint)))
    , m_apiKey(new QLineEdit)
    , m_reveal(new IconButton(Icon::VisibilityOff))
    , m_restartButton(new IconLabelButton(Icon::Refresh, QString::fromUtf8(RestartLabel)))
{
    const Theme theme;
    auto *body = new TabColumn(this);

    auto *portLabel = new QLabel(QString::fromUtf8(PortLabel));
    portLabel->setBuddy(m_port);
    m_port->setFixedWidth(PortWidth);
    // The limits come from the form, so the box and the form agree on which ports are allowed.
    m_port->setRange(SettingsForm::ApiPortMinimum, SettingsForm::ApiPortMaximum);
    m_port->setSteps(SmallStep, LargeStep);
    m_port->setDecimals(0);
    m_hint->setWordWrap(true);
    QFont hintFont = m_hint->font();
    hintFont.setPixelSize(theme.fontCaption);
    m_hint->setFont(hintFont);
    // Also gives the hint its muted colour, which is set nowhere else.
    setRestartPending(false);
    auto *portRow = new QHBoxLayout;
    portRow->setSpacing(theme.spacingMedium);
    portRow->addWidget(m_port);
    portRow->addWidget(m_hint, 1);

    auto *keyLabel = new QLabel(QString::fromUtf8(ApiKeyLabel));
    keyLabel->setBuddy(m_apiKey);
    m_apiKey->setPlaceholderText(QString::fromUtf8(ApiKeyPlaceholder));
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(theme.spacingSmall);
    keyRow->addWidget(m_apiKey, 1);
    keyRow->addWidget(m_reveal);
    // Called here so that echo mode, icon and tooltip start out in agreement with m_keyHidden.
    _setKeyHidden(true);

    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setForegroundRole(QPalette::Mid);
    auto *servicesLabel = new QLabel(QString::fromUtf8(ServicesLabel));
    QFont servicesFont = servicesLabel->font();
    servicesFont.setWeight(QFont::DemiBold);
    servicesLabel->setFont(servicesFont);
    // Without an operation the button stays disabled.
    if (m_restartOperation) {
        // The flag refuses a second start while a restart is still running, whatever the button
        // itself lets through.
        m_restartButton->setAction([this] {
            if (!m_restarting)
                _restart();
        });
    }
    auto *restartRow = new QHBoxLayout;
    restartRow->addWidget(m_restartButton);
    restartRow->addStretch();

    body->column()->addLayout(labelled(portLabel, portRow, theme.spacingXSmall));
    body->column()->addLayout(labelled(keyLabel, keyRow, theme.spacingXSmall));
    body->column()->addWidget(separator);
    body->column()->addLayout(labelled(servicesLabel, restartRow, theme.spacingSmall));
    body->column()->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);

    connect(m_port, &NumberBox::entered, this, [this](double entry) {
        m_form.enterApiPort(entry);
        // Reads the port back from the form, so the box shows the value the form holds after the
        // entry rather than the raw number typed.
        m_port->setValue(m_form.apiPort());
    });
    connect(m_apiKey, &QLineEdit::textChanged, this, [this](const QString &text) { m_form.apiKey = text; });
    connect(m_reveal, &QToolButton::clicked, this, [this] { _setKeyHidden(!m_keyHidden); });
}

// Setting the key fires textChanged, which stores the same text in the form again.
void ServiceTab::showForm()
{
    m_port->setValue(m_form.apiPort());
    m_apiKey->setText(m_form.apiKey);
}

void ServiceTab::setRestartPending(bool pending)
{
    const Theme theme;
    m_hint->setText(QString::fromUtf8(pending ? PortPendingHint : PortHint));
    // The palette is copied, changed in one role and set again, which leaves the label's other
    // colours alone.
    QPalette colors = m_hint->palette();
    colors.setColor(QPalette::WindowText, pending ? theme.warning : theme.textMuted);
    m_hint->setPalette(colors);
}

// There are three endings. Success clears the pending hint and emits restartFinished with an empty
// text; an error result emits restartFinished with its message; an exception emits restartFailed.
// After the last two the hint stays as it was, since the new port may not be in effect yet.
QCoro::Task<> ServiceTab::_restart()
{
    // Nobody awaits this task; the page may be gone when the services are back.
    const QPointer<ServiceTab> self(this);
    _setRestarting(true);
    QString error;
    // Kept apart from `error` so that an exception counts as a failure even if its description
    // were empty.
    std::optional<QString> failure;
    try {
        QCoro::Task<Result<void>> restarting = m_restartOperation();
        const Result<void> result = co_await std::move(restarting);
        if (result.isErr())
            error = result.error().toString();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    // Comes before the signals, so a slot finds the button ready again and may start another
    // restart.
    self->_setRestarting(false);
    if (failure) {
        Q_EMIT self->restartFailed(*failure);
        co_return;
    }
    // The hint is reset ahead of the signal, so listeners already see the final state.
    if (error.isEmpty())
        self->setRestartPending(false);
    Q_EMIT self->restartFinished(error);
}

// Switches only how the key is displayed; the text in the box and in the form stays the same. The
// tooltip names what a click will do, so a hidden key gets the text for showing it.
void ServiceTab::_setKeyHidden(bool hidden)
{
    m_keyHidden = hidden;
    m_apiKey->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // The icon shows the current mode: an open eye while the key can be read.
    m_reveal->setGlyph(hidden ? Icon::VisibilityOff : Icon::Visibility);
    const QString text = QString::fromUtf8(hidden ? ShowKeyText : HideKeyText);
    m_reveal->setToolTip(text);
    m_reveal->setAccessibleName(text);
}

// Flag and busy display change together here; setting one alone would leave a button that looks
// ready but ignores clicks, or the reverse.
void ServiceTab::_setRestarting(bool restarting)
{
    m_restarting = restarting;
    m_restartButton->setBusy(restarting);
}
