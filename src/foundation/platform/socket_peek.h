#pragma once

#include <QtGlobal>

/// Looks at a connected socket without taking anything from it.
class SocketPeek
{
public:
    /// Whether the peer has ended its sending side and nothing of what it sent is left
    /// unread. False while bytes wait, when nothing has arrived yet, and on any failure.
    static bool atEnd(qintptr descriptor);
};
