/*
 * Draws a three-quarter arc whose start angle is driven by an endlessly looping animation. Each
 * animation value is stored in m_angle and requests a repaint; show and hide events start and stop
 * the animation.
 */
#include "ui/widgets/progress_ring.h"

#include "ui/widgets/motion.h"

#include <QPainter>
#include <QVariantAnimation>

ProgressRing::ProgressRing(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_strokeWidth(strokeWidth)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    m_animation->setStartValue(0);
    // 360 looks the same as 0, so the jump back at each loop is not visible.
    m_animation->setEndValue(360);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toInt();
        update();
    });
}

QSize ProgressRing::sizeHint() const
{
    return {m_diameter, m_diameter};
}

bool ProgressRing::isTurning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path: a stroke of 4 needs an inset of 2 to stay inside the widget.
    const qreal inset = m_strokeWidth / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(palette().color(QPalette::Highlight), m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt angles are in 1/16 degree, counter-clockwise; a quarter-circle gap reads as motion.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    // With motion off, the arc stays at its current angle.
    QWidget::showEvent(event);
    // Turns only while it can be seen: hiding it, its page or the minimised window stops it.
    if (Motion::enabled())
        m_animation->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}
