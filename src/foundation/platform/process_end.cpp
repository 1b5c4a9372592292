/*
 * Flushes the output streams and ends the process at once on Windows; elsewhere passes the code
 * through.
 */
#include "foundation/platform/process_end.h"

#include <QtGlobal>

#include <cstdio>
#include <iostream>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int ProcessEnd::afterShutdown(int code)
{
#ifdef Q_OS_WIN
    // TerminateProcess runs no destructors or exit handlers, so text still buffered would be lost.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    return code;
}
