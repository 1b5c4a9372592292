/*
 * Checks the ring images by reading the alpha of single pixels. Positions are given in logical
 * units and scaled by the image's device pixel ratio, so one position can be compared across
 * densities. Cache keys tell whether two requests got the same image.
 */
#include "ui/features/orders/pulse_rings.h"

#include "ui/features/orders/step_pulse.h"

#include <gtest/gtest.h>

namespace {

constexpr int Extent = 32;
constexpr double Dot = 16;

int alphaAt(const QImage &image, double x, double y)
{
    const qreal ratio = image.devicePixelRatio();
    return qAlpha(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
}

TEST(PulseRingsTest, EachStepShowsTheRingOfItsPhaseDrawnOnce)
{
    const PulseRings rings(QColor(69, 76, 153), Dot, Extent);
    const double centre = Extent / 2.0;

    const QImage early = rings.at(0.0, 1.0);
    // The expected opacity belongs to the middle of a step, not to the phase asked for: phase 0.0
    // is drawn as 0.5 / Steps.
    ASSERT_EQ(early.size(), QSize(Extent, Extent));
    // Early the ring is small and strong, late it is wide and faint.
    const double earlyPhase = 0.5 / PulseRings::Steps;
    EXPECT_NEAR(alphaAt(early, centre, centre), 255 * StepPulse::opacityAt(earlyPhase), 2);
    // 16 / 2 * 1.5 = 12, so the pixel read is at x = 28, still inside the 32 wide image.
    const double between = Dot / 2 * 1.5; // outside the early ring, inside the late one
    EXPECT_EQ(alphaAt(early, centre + between, centre), 0);

    const QImage late = rings.at(0.8, 1.0);
    const double latePhase = (static_cast<int>(0.8 * PulseRings::Steps) + 0.5) / PulseRings::Steps;
    EXPECT_GT(alphaAt(late, centre + between, centre), 0);
    EXPECT_NEAR(alphaAt(late, centre, centre), 255 * StepPulse::opacityAt(latePhase), 2);
    EXPECT_LT(alphaAt(late, centre, centre), alphaAt(early, centre, centre));

    // Phases within one step share the image; the end of the period is the last step.
    EXPECT_EQ(rings.at(0.8, 1.0).cacheKey(), late.cacheKey());
    EXPECT_EQ(rings.at(1.0, 1.0).cacheKey(), rings.at(0.999, 1.0).cacheKey());
}

TEST(PulseRingsTest, AHighDensityScreenGetsSharpRingsOfTheSameLogicalSize)
{
    const PulseRings rings(Qt::blue, Dot, Extent);
    const QImage normal = rings.at(0.5, 1.0);
    const QImage sharp = rings.at(0.5, 2.0);
    EXPECT_EQ(sharp.size(), QSize(2 * Extent, 2 * Extent));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_NE(sharp.cacheKey(), normal.cacheKey());
    // The last position, 31.5, reads column 31 of the normal image and column 63 of the sharp one,
    // the last column in both. The wide tolerance leaves room for edges smoothed at different
    // densities.
    for (const double x : {Extent / 2.0, Extent / 2.0 + 9, Extent / 2.0 + 15.5})
        EXPECT_NEAR(alphaAt(sharp, x, Extent / 2.0), alphaAt(normal, x, Extent / 2.0), 40) << x;
}

} // namespace
