#include "ui/widgets/wrap_row.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

WrapRow::WrapRow(QWidget *lead, QWidget *trail, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_trail(trail)
    , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_lead->setParent(this);
    m_trail->setParent(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    // The first group takes the width the second leaves; it ends in a stretch of its own where
    // its controls are to keep their width.
    m_layout->addWidget(m_lead, 1);
    m_layout->addWidget(m_trail, 0, Qt::AlignRight);
}

bool WrapRow::isWrapped() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

QSize WrapRow::minimumSizeHint() const
{
    // As narrow as the wider group: below the width of both, the row wraps.
    const QSize lead = m_lead->sizeHint();
    const QSize trail = m_trail->sizeHint();
    const int height = isWrapped() ? lead.height() + m_layout->spacing() + trail.height()
                                   : std::max(lead.height(), trail.height());
    return QSize(std::max(lead.width(), trail.width()), height);
}

void WrapRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int together = m_lead->sizeHint().width() + m_layout->spacing() + m_trail->sizeHint().width();
    _wrap(event->size().width() < together);
}

void WrapRow::_wrap(bool wrapped)
{
    if (wrapped == isWrapped())
        return;
    m_layout->setDirection(wrapped ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Wrapped, a stretch would only push the lines apart.
    m_layout->setStretch(0, wrapped ? 0 : 1);
    updateGeometry();
}
