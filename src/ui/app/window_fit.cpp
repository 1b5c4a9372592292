#include "ui/app/window_fit.h"

#include <algorithm>

QSize WindowFit::clamp(QSize preferred, QRect available, QMargins frame)
{
    if (available.isEmpty())
        return preferred;
    const QRect client = available.marginsRemoved(frame);
    // A frame larger than the screen is not a size to go by; one pixel keeps the window a window.
    return QSize(std::max(1, std::min(client.width(), preferred.width())),
                 std::max(1, std::min(client.height(), preferred.height())));
}
