#include "foundation/platform/foreground_handover.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

bool ForegroundHandover::allow(qint64 processId)
{
#ifdef Q_OS_WIN
    if (processId <= 0)
        return false;
    // Only honoured while this process may still set the foreground itself, which a program
    // the user has just started may until it shows a window or the user turns elsewhere.
    return AllowSetForegroundWindow(static_cast<DWORD>(processId)) != 0;
#else
    Q_UNUSED(processId);
    return true;
#endif
}
