#include "foundation/platform/socket_peek.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

bool SocketPeek::atEnd(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
    char byte = 0;
#ifdef Q_OS_WIN
    // Qt's sockets do not block: with nothing there this fails with WSAEWOULDBLOCK.
    return ::recv(static_cast<SOCKET>(descriptor), &byte, 1, MSG_PEEK) == 0;
#else
    return ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#endif
}
