#pragma once

#include <QtGlobal>

/// Ends the sending side of a connected socket: the peer reads the end of the stream after
/// what was sent, while this side can still receive (and drop) what the peer goes on sending.
/// Closing outright with unread bytes would reset the connection, and the peer could lose
/// the answer it has not read yet.
class SocketShutdown
{
public:
    static bool sendSide(qintptr descriptor);
};
