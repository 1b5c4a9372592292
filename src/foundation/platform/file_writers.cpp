#include "foundation/platform/file_writers.h"

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>
#endif

std::optional<bool> FileWriters::mayStillWrite(const QString &path)
{
#ifdef Q_OS_WIN
    // Without any share flag the open fails with a sharing violation while any other
    // handle to the file is open, whatever that handle's own share mode.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? std::optional<bool>(true) : std::nullopt;
    CloseHandle(handle);
    return false;
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}
