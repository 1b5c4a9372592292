/*
 * Nests the width-limited column in a content widget that follows the viewport's width, so only
 * vertical scrolling is needed.
 */
#include "ui/features/settings/tab_column.h"

#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TabColumn::TabColumn(QWidget *parent)
    : QScrollArea(parent)
    , m_columnWidget(new QWidget)
    , m_column(new QVBoxLayout(m_columnWidget))
{
    const Theme theme;
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(this);
    content->setBackgroundRole(QPalette::Window);
    m_columnWidget->setMaximumWidth(MaximumWidth);
    m_column->setContentsMargins(0, theme.spacingLarge, theme.spacingSmall, theme.spacingLarge);
    m_column->setSpacing(theme.spacingLarge);

    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // Up to MaximumWidth the column takes the full width; beyond that the stretch takes the rest:
    // at 800 px, 600 and 200.
    row->addWidget(m_columnWidget, 1, Qt::AlignTop);
    row->addStretch(0);
    setWidget(content);
    viewport()->setBackgroundRole(QPalette::Window);
}
