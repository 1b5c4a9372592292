#pragma once

/// A background service driven by its own timer, as seen by the watchdog that restarts it
/// when it finds it stopped.
class IPeriodicService
{
public:
    virtual ~IPeriodicService() = default;

    /// Whether its timer runs.
    virtual bool isRunning() const = 0;
    /// Starts its timer; returns at once.
    virtual void start() = 0;
};
