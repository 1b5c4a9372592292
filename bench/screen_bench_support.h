#pragma once

// Helpers of the timed programs that drive a screen offscreen: running the event loop,
// reading the process's memory and CPU time, and a store filled in one transaction.

#include "store/database/app_database.h"

#include <QObject>

#include <functional>

class QEvent;

namespace screen_bench {

/// Counts paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/// Runs the event loop until the condition holds, checking it after each batch of events and
/// at least every 5 ms; the thread sleeps while there is nothing to do.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 60000);
/// Runs the event loop for `ms` milliseconds without looking at anything.
void idle(int ms);
/// The process's resident size (VmRSS) in KiB, or -1.
long residentKiB();
/// The process's CPU time (user + system) so far.
double cpuSeconds();
/// Three systems (two VDDS, one Sidexis) and `count` orders created a minute apart back from
/// now, in mixed states with every seventh failed, or all waiting in MMOINFEXPORT.
void fill(AppDatabase &database, int count, bool allPulsing);

} // namespace screen_bench
