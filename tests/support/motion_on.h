#pragma once

#include "ui/widgets/motion.h"

namespace testing_support {

/// Lets the window move for one test; the suite otherwise runs it still.
class MotionOn
{
public:
    MotionOn() { Motion::setEnabled(true); }
    ~MotionOn() { Motion::setEnabled(false); }
    MotionOn(const MotionOn &) = delete;
    MotionOn &operator=(const MotionOn &) = delete;
};

} // namespace testing_support
