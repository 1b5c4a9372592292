/*
 * Lays out a bold title and a row of actions with no outer margins, leaving the spacing around it
 * to whoever places it.
 */
#include "ui/widgets/page_header.h"

#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QHBoxLayout>
#include <QLabel>

PageHeader::PageHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_row(new QHBoxLayout(this))
{
    const Theme theme;
    QFont font = ThemeFonts::body(theme.fontPageTitle);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setTextFormat(Qt::PlainText);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(theme.spacingSmall);
    m_row->addWidget(m_title);
    // The stretch takes the spare width; actions are appended after it and so end up at the right.
    m_row->addStretch();
}

void PageHeader::addAction(QWidget *action)
{
    m_row->addWidget(action);
}

QString PageHeader::title() const
{
    return m_title->text();
}
