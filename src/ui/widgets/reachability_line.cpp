/*
 * Shows an optional reachability state as a coloured dot and a caption. The constructor and
 * setState() both go through _show(), which derives dot, caption, tool tip and accessible texts
 * from m_state, so these stay in step with each other.
 */
#include "ui/widgets/reachability_line.h"

#include "ui/widgets/reachability_texts.h"
#include "ui/widgets/status_dot.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QHBoxLayout>
#include <QLabel>

ReachabilityLine::ReachabilityLine(QWidget *parent)
    : QWidget(parent)
{
    const Theme theme;
    m_dot = new StatusDot(theme.inactive, 8, this);
    m_label = StyledLabel::create(QString(), ThemeFonts::body(theme.fontCaption), theme.textMuted, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme.spacingSmall);
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    // Applies the unset state at once, which hides the still empty label.
    _show();
}

void ReachabilityLine::setState(const std::optional<Reachability> &state)
{
    if (state == m_state)
        return;
    m_state = state;
    _show();
}

QString ReachabilityLine::text() const
{
    return m_label->text();
}

QColor ReachabilityLine::dotColor() const
{
    return m_dot->color();
}

void ReachabilityLine::_show()
{
    const Theme theme;
    // Everything a former state may have set is cleared here, so no old reason lingers as tool tip
    // or accessible text.
    if (!m_state) {
        m_dot->setColor(theme.inactive);
        m_label->clear();
        m_label->hide();
        setToolTip(QString());
        setAccessibleName(QString());
        setAccessibleDescription(QString());
        return;
    }
    m_dot->setColor(m_state->reachable ? theme.success : theme.danger);
    m_label->setText(ReachabilityTexts::label(*m_state));
    StyledLabel::setColor(m_label, m_state->reachable ? theme.textMuted : theme.danger);
    m_label->show();
    // Empty for a reachable system, which also removes the tool tip of an earlier failure.
    const QString reason = ReachabilityTexts::reason(*m_state);
    setToolTip(reason);
    setAccessibleName(m_label->text());
    setAccessibleDescription(reason);
}
