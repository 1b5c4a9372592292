#pragma once

#include <QStringList>

/// The return addresses on the calling thread's stack, as readable texts.
class CallStack
{
public:
    /// One text per frame, innermost first, beginning with the caller of `capture`, less its
    /// `skip` innermost frames. Linux names each frame's function (the executables export their
    /// symbols); Windows gives the module and the offset into it, to be resolved against the
    /// build's symbols when someone reads the log.
    static QStringList capture(int skip = 0);
};
