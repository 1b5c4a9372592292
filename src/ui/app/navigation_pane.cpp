#include "ui/app/navigation_pane.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/navigation_entry.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int EntryHeight = 40;
constexpr int GlyphSize = 20;

} // namespace

NavigationPane::NavigationPane(QList<Entry> entries, QWidget *parent)
    : QWidget(parent)
    , m_entries(std::move(entries))
    , m_menu(new QToolButton(this))
{
    const Theme theme;
    setObjectName(QStringLiteral("NavigationPane"));
    // Lets the stylesheet draw the pane's background and its border to the pages.
    setAttribute(Qt::WA_StyledBackground);
    m_menu->setIcon(Icons::icon(Icon::Menu, theme.text));
    m_menu->setIconSize(QSize(GlyphSize, GlyphSize));
    m_menu->setFixedSize(CompactWidth, EntryHeight);
    m_menu->setAutoRaise(true);
    m_menu->setToolTip(QStringLiteral("Navigation"));
    m_menu->setAccessibleName(QStringLiteral("Navigation"));
    connect(m_menu, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, theme.spacingXSmall, 0, theme.spacingXSmall);
    layout->setSpacing(theme.spacingXSmall);
    layout->addWidget(m_menu);
    bool footerStarted = false;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        auto *button = new NavigationEntry(this);
        // The icon stays at the same place whether or not the label is shown.
        button->setIcon(Icons::icon(entry.glyph, theme.text));
        button->setIconSize(QSize(GlyphSize, GlyphSize));
        button->setText(entry.label);
        button->setToolTip(entry.label);
        button->setAccessibleName(entry.label);
        button->setCheckable(entry.selectable);
        button->setFixedHeight(EntryHeight);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, i] {
            // The selection follows the navigation index, which the shell sets.
            setCurrentIndex(m_current);
            Q_EMIT picked(i);
        });
        if (entry.footer && !footerStarted) {
            layout->addStretch();
            footerStarted = true;
        }
        // The entries stand a little inside the pane, so their shade and the accent pill of
        // the selected one read as a mark of their own, not a band across the pane.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(theme.spacingXSmall, 0, theme.spacingXSmall, 0);
        row->addWidget(button);
        layout->addLayout(row);
        m_buttons.append(button);
    }
    if (!footerStarted)
        layout->addStretch();
    setFixedWidth(CompactWidth);
}

void NavigationPane::setCurrentIndex(int index)
{
    m_current = index;
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->isCheckable())
            m_buttons.at(i)->setChecked(i == index);
    }
}

void NavigationPane::setExpanded(bool expanded)
{
    m_expanded = expanded;
    for (QToolButton *button : std::as_const(m_buttons))
        button->setToolButtonStyle(expanded ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // The width is set once, not animated: the pages are laid out again only once.
    setFixedWidth(expanded ? ExpandedWidth : CompactWidth);
}

bool NavigationPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const qsizetype position = m_buttons.indexOf(qobject_cast<QToolButton *>(watched));
    if (position < 0)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Up:
        if (position > 0)
            m_buttons.at(position - 1)->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Down:
        if (position + 1 < m_buttons.size())
            m_buttons.at(position + 1)->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_buttons.at(position)->click();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
