#include "foundation/platform/parent_console.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <cstdio>
#include <io.h>
#include <windows.h>

namespace {

// A GUI program started without redirection gets NULL standard handles; one started by a
// parent that closed them may get a handle of no known type.
bool leadsSomewhere(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void reopenOnConsole(FILE *stream, DWORD which)
{
    if (std::freopen("CONOUT$", "w", stream) == nullptr)
        return;
    // Qt and the C runtime write through the FILE, but child processes and anything calling
    // GetStdHandle see the Win32 handle, which freopen leaves unset.
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

} // namespace

void ParentConsole::attach()
{
    const bool outputLeadsSomewhere = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool errorLeadsSomewhere = leadsSomewhere(STD_ERROR_HANDLE);
    // Qt sends its warnings to stderr only when the process has a console window, and to the
    // debugger otherwise, so a pipe or file the parent handed over would never see them.
    if (errorLeadsSomewhere && !qEnvironmentVariableIsSet("QT_FORCE_STDERR_LOGGING"))
        qputenv("QT_FORCE_STDERR_LOGGING", QByteArrayLiteral("1"));
    if (outputLeadsSomewhere && errorLeadsSomewhere)
        return;
    // Fails when the parent has no console (Explorer, a service): then there is nowhere to write.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!outputLeadsSomewhere)
        reopenOnConsole(stdout, STD_OUTPUT_HANDLE);
    if (!errorLeadsSomewhere)
        reopenOnConsole(stderr, STD_ERROR_HANDLE);
}

#else

void ParentConsole::attach()
{
}

#endif
