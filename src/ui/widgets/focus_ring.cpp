#include "ui/widgets/focus_ring.h"

#include "ui/widgets/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const char *const RadiusProperty = "focusRingRadius";

/// The nearest ancestor the ring fits in: a control flush with its parent's edge (a drop-down
/// at the end of a header) would have its ring cut there. The climb stops at a window and at
/// a scroll area's viewport, which cuts what is scrolled away.
QWidget *hostFor(QWidget *control)
{
    const int width = Theme().focusRingWidth;
    QWidget *host = control->parentWidget();
    QRect ring = control->geometry().adjusted(-width, -width, width, width);
    while (!host->rect().contains(ring) && !host->isWindow() && host->parentWidget()
           && !qobject_cast<QAbstractScrollArea *>(host->parentWidget())) {
        ring.translate(host->pos());
        host = host->parentWidget();
    }
    return host;
}

} // namespace

FocusRing::FocusRing(QWidget *control)
    : QWidget(hostFor(control))
    , m_control(control)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The control and the widgets between it and the ring's host: a move of any moves the ring.
    for (QWidget *widget = control; widget && widget != parentWidget(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_path.append(widget);
    }
    _follow();
}

void FocusRing::setControlRadius(QWidget *control, qreal radius)
{
    control->setProperty(RadiusProperty, radius);
}

qreal FocusRing::controlRadius(const QWidget *control)
{
    const QVariant radius = control->property(RadiusProperty);
    return radius.isValid() ? radius.toReal() : Theme().radiusSmall;
}

void FocusRing::paint(QPainter &painter, const QRectF &shape, qreal radius)
{
    const qreal width = Theme().focusRingWidth;
    // The band between the shape and the shape grown by the ring's width: filled as the
    // difference of two rounded rectangles, so no pen half covers the control itself.
    QPainterPath outer;
    outer.addRoundedRect(shape.adjusted(-width, -width, width, width), radius + width, radius + width);
    QPainterPath inner;
    inner.addRoundedRect(shape, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outer.subtracted(inner), Theme().accent);
    painter.restore();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->isWidgetType() && m_path.contains(static_cast<QWidget *>(watched))) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            _follow();
            break;
        case QEvent::ParentChange:
            // The ring belongs to the control's place; a control moved elsewhere loses it.
            deleteLater();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!m_control)
        return;
    const int width = Theme().focusRingWidth;
    QPainter painter(this);
    paint(painter, QRectF(rect()).adjusted(width, width, -width, -width), controlRadius(m_control));
}

void FocusRing::_follow()
{
    if (!m_control) {
        hide();
        return;
    }
    const int width = Theme().focusRingWidth;
    const QRect shape(m_control->mapTo(parentWidget(), QPoint(0, 0)), m_control->size());
    setGeometry(shape.adjusted(-width, -width, width, width));
    setVisible(m_control->isVisibleTo(parentWidget()));
    raise();
}
