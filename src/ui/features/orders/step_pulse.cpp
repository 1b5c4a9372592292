/*
 * Drives the pulse with a timer that announces frames and a separate clock that gives the
 * position, so a late or dropped tick does not slow the animation down.
 */
#include "ui/features/orders/step_pulse.h"

#include "ui/widgets/motion.h"

#include <QEasingCurve>

// At least 1 ms, because `phase` divides by the period.
StepPulse::StepPulse(std::chrono::milliseconds period, std::chrono::milliseconds frameInterval, QObject *parent)
    : QObject(parent)
    , m_period(std::max(period, std::chrono::milliseconds(1)))
{
    m_timer.setInterval(frameInterval);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StepPulse::ticked);
}

void StepPulse::setRunning(bool running)
{
    running = running && Motion::enabled();
    // A repeated start returns here and so does not set the phase back to 0.
    if (running == isRunning())
        return;
    if (running) {
        m_clock.start();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

double StepPulse::phase() const
{
    if (!isRunning())
        return 0.0;
    const qint64 period = m_period.count();
    // With a period of 1400 ms, 2100 ms elapsed leave 700, which is phase 0.5.
    return static_cast<double>(m_clock.elapsed() % period) / static_cast<double>(period);
}

double StepPulse::scaleAt(double phase)
{
    return 1.0 + 0.9 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(phase);
}

double StepPulse::opacityAt(double phase)
{
    return 0.55 * (1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(phase));
}
