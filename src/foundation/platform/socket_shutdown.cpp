/*
 * Half-closes a connected socket through the platform's shutdown call; a negative descriptor is
 * refused before the system is asked.
 */
#include "foundation/platform/socket_shutdown.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

bool SocketShutdown::sendSide(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
#ifdef Q_OS_WIN
    return ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND) == 0;
#else
    return ::shutdown(static_cast<int>(descriptor), SHUT_WR) == 0;
#endif
}
