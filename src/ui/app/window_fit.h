#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

/// The window's start and minimum size on a given screen: the size the window is meant to have,
/// made smaller where the screen's free area (without taskbar, with the window's own frame
/// taken off) cannot hold it. At high display scaling a 1024 × 640 window is larger than a
/// 1920 × 1080 screen at 175 %; clamped, every control stays on screen and the pages scroll.
class WindowFit
{
public:
    /// `available` is the screen's available geometry in logical pixels, `frame` the title bar
    /// and borders around the client area (zero before the window is first shown). An empty
    /// `available` (no screen known) leaves `preferred` as it is.
    static QSize clamp(QSize preferred, QRect available, QMargins frame = {});
};
