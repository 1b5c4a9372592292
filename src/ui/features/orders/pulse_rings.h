#pragma once

#include <QColor>
#include <QHash>
#include <QImage>

/// The pulse's ring drawn once per step of its period and kept as images, so that a frame
/// copies pixels instead of rasterising an antialiased ellipse for every pulsing card. The
/// period is cut into `Steps` steps; at 15 frames a second the eye sees no steps.
class PulseRings
{
public:
    static constexpr int Steps = 24;

    /// `colour`: the ring at full opacity; `dotSide`: the dot the ring grows from; `extent`:
    /// the side of the square the largest ring fits in (logical pixels).
    PulseRings(QColor colour, double dotSide, int extent);

    /// The ring at `phase` (0 to 1), centred in an `extent` square, for a device with this
    /// pixel ratio.
    QImage at(double phase, qreal ratio) const;
    int extent() const { return m_extent; }

private:
    QImage _draw(int step, qreal ratio) const;

    QColor m_colour;
    double m_dotSide;
    int m_extent;
    mutable QHash<int, QImage> m_images;
};
