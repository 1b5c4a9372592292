/*
 * Turns a phase into one of a fixed number of ring images, each drawn on first use and then handed
 * out from a hash keyed by step. `at` picks the step and looks it up, and `_draw` fills a missing
 * one using the scale and opacity curves of StepPulse.
 */
#include "ui/features/orders/pulse_rings.h"

#include "ui/features/orders/step_pulse.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

PulseRings::PulseRings(QColor colour, double dotSide, int extent)
    : m_colour(colour)
    , m_dotSide(dotSide)
    , m_extent(extent)
{
}

QImage PulseRings::at(double phase, qreal ratio) const
{
    // Phase 0.5 gives step 12; phase 1.0 would give 24, so the clamp keeps it at 23.
    const int step = std::clamp(static_cast<int>(phase * Steps), 0, Steps - 1);
    const auto found = m_images.constFind(step);
    // The key holds no ratio, so an image drawn for another ratio counts as missing and is
    // replaced below.
    if (found != m_images.constEnd() && qFuzzyCompare(found->devicePixelRatio(), ratio))
        return *found;
    QImage image = _draw(step, ratio);
    m_images.insert(step, image);
    return image;
}

QImage PulseRings::_draw(int step, qreal ratio) const
{
    // Each step shows the ring as it is in the middle of its part of the period.
    const double phase = (step + 0.5) / Steps;
    // Rounded up so that a fractional ratio does not cut the ring's edge.
    const int side = qCeil(m_extent * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = m_colour;
    ring.setAlphaF(static_cast<float>(StepPulse::opacityAt(phase)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    const double radius = m_dotSide / 2 * StepPulse::scaleAt(phase);
    const double centre = m_extent / 2.0;
    painter.drawEllipse(QPointF(centre, centre), radius, radius);
    return image;
}
