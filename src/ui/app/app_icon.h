#pragma once

#include <QIcon>

/// The application's icon, as the window title bar, the task bar and the screenshots show it.
class AppIcon
{
public:
    /// Every size rendered from the drawing at build time (16 to 256 px), so each size is drawn
    /// for itself instead of being scaled down from the largest at run time.
    static QIcon build();
};
