/*
 * Lays out one system as a column of texts beside a switch, and turns a flip of that switch into a
 * request. Stored data comes in through showSystem, which keeps a copy that the click handler
 * reads; a flip goes out as hiddenRequested and leaves that copy untouched. Reachability arrives
 * separately through showReachability, so either can be refreshed without the other.
 */
#include "ui/features/systems/system_card.h"

#include "ui/widgets/reachability_line.h"
#include "ui/widgets/theme.h"
#include "domain/entities/bvs_interface.h"
#include "ui/widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SystemCard::SystemCard(const System &system, QWidget *parent)
    : QFrame(parent)
    , m_name(new QLabel(this))
    , m_caption(new QLabel(this))
    , m_reachability(new ReachabilityLine(this))
    , m_toggle(new ToggleSwitch(this))
{
    const Theme theme;
    setObjectName(QStringLiteral("SystemCard"));
    // As plain text, a stored name that contains markup characters is shown literally and not
    // rendered.
    m_name->setTextFormat(Qt::PlainText);
    m_caption->setTextFormat(Qt::PlainText);
    QFont strong = m_name->font();
    strong.setWeight(QFont::DemiBold);
    m_name->setFont(strong);
    QFont small = m_caption->font();
    small.setPixelSize(theme.fontCaption);
    m_caption->setFont(small);
    QPalette muted = m_caption->palette();
    muted.setColor(QPalette::WindowText, theme.textMuted);
    m_caption->setPalette(muted);

    connect(m_toggle, &ToggleSwitch::clicked, this, [this] {
        // Back to the stored value: the store's answer moves the switch.
        m_toggle->setChecked(!m_system.hidden);
        // The copy still holds the stored value, so its negation is the wanted state: for a shown
        // system (hidden is false) the switch goes back on and the request carries true.
        Q_EMIT hiddenRequested(m_system.pkUuid, !m_system.hidden);
    });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_caption);
    texts->addWidget(m_reachability);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme.spacingLarge, theme.spacingMedium, theme.spacingLarge, theme.spacingMedium);
    layout->addLayout(texts, 1);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // Both calls write to the child widgets; the empty state keeps the reachability line hidden
    // until a state is passed in.
    showSystem(system);
    showReachability(std::nullopt);
}

void SystemCard::showSystem(const System &system)
{
    m_system = system;
    m_name->setText(system.name);
    m_caption->setText(caption(system));
    m_toggle->setChecked(!system.hidden);
    m_toggle->setAccessibleName(QStringLiteral("%1 anzeigen").arg(system.name));
    m_toggle->setToolTip(system.hidden ? QStringLiteral("Ausgeblendet") : QStringLiteral("Angezeigt"));
}

void SystemCard::showReachability(const std::optional<Reachability> &state)
{
    m_reachability->setState(state);
    m_reachability->setVisible(state.has_value());
    // The card repeats the line's description as its own. Setting it notifies assistive tools, so
    // an unchanged text is not set again.
    if (accessibleDescription() != m_reachability->accessibleDescription())
        setAccessibleDescription(m_reachability->accessibleDescription());
}

QString SystemCard::caption(const System &system)
{
    return QStringLiteral("BVS: ") + system.bvs + QStringLiteral("  ·  Schnittstelle: ")
           + BvsInterface::name(system.bvsInterface);
}

QString SystemCard::name() const
{
    return m_name->text();
}

QString SystemCard::captionText() const
{
    return m_caption->text();
}
