#pragma once

/// Whether the window moves: progress rings turn and the order pulse breathes. On by default.
/// Screenshots and widget tests turn it off, so their pictures and timings hold still; a ring
/// or pulse then shows a still frame. The switch belongs to the running application, like its
/// palette and style, and applies to rings and pulses started after it changes.
class Motion
{
public:
    static bool enabled();
    static void setEnabled(bool enabled);
};
