#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

/// The one clock of the stepper pulse in a list: while running, it ticks at the frame
/// interval and tells its listener to repaint; the phase of every pulse is read from it, so
/// all pulses in view move together. A ring of 1.0 to 1.9 times the dot, fading from 0.55
/// to 0, over one period.
class StepPulse : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultPeriod{1400};
    static constexpr std::chrono::milliseconds DefaultFrameInterval{66};

    explicit StepPulse(std::chrono::milliseconds period = DefaultPeriod,
                       std::chrono::milliseconds frameInterval = DefaultFrameInterval, QObject *parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }

    /// Position in the current period, 0 to 1 (0 while stopped).
    double phase() const;
    /// Scale of the ring at a phase (ease-out from 1.0 to 1.9).
    static double scaleAt(double phase);
    /// Opacity of the ring at a phase (ease-in from 0.55 to 0).
    static double opacityAt(double phase);

Q_SIGNALS:
    void ticked();

private:
    std::chrono::milliseconds m_period;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
