/*
 * Opens a QFile so that others can go on using the path. On Windows both entry points go through
 * one helper, which opens a Win32 handle with full sharing, wraps it in a C runtime descriptor and
 * gives that to the QFile. Elsewhere a plain QFile open is enough. Failures come back as an error
 * with a reason.
 */
#include "foundation/platform/shared_file_open.h"

#ifdef Q_OS_WIN
#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

// `access`, `descriptorFlags` and `mode` describe the same kind of access to three layers and must
// agree.
Result<void> openShared(QFile &file, const QString &path, DWORD access, DWORD disposition, int descriptorFlags,
                        QIODevice::OpenMode mode)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE handle = CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Err(AppError(qt_error_string(static_cast<int>(GetLastError()))));
    // The descriptor owns the handle from here on, and the QFile the descriptor.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), descriptorFlags | _O_BINARY);
    if (descriptor < 0) {
        // No descriptor has taken the handle over yet, so it is closed directly.
        CloseHandle(handle);
        return Err(AppError(QStringLiteral("Cannot take over the file handle of %1").arg(path)));
    }
    file.setFileName(path);
    // AutoCloseHandle makes closing the QFile close the descriptor and the handle beneath it.
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        // A failed open leaves the descriptor with us; _close also closes the handle, so
        // CloseHandle must not follow.
        _close(descriptor);
        return Err(AppError(file.errorString()));
    }
    return Ok();
}

} // namespace
#endif

Result<void> SharedFileOpen::forReading(QFile &file, const QString &path)
{
#ifdef Q_OS_WIN
    // OPEN_EXISTING makes a missing file an error instead of creating an empty one.
    return openShared(file, path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, QIODevice::ReadOnly);
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return Err(AppError(file.errorString()));
    return Ok();
#endif
}

Result<void> SharedFileOpen::forAppending(QFile &file, const QString &path)
{
#ifdef Q_OS_WIN
    // A handle with FILE_APPEND_DATA and no FILE_WRITE_DATA writes at the end, always.
    return openShared(file, path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, _O_WRONLY | _O_APPEND,
                      QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
#else
    // O_APPEND gives the same guarantee here.
    file.setFileName(path);
    // Unbuffered hands each write to the system at once, instead of collecting several in QFile's
    // buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Err(AppError(file.errorString()));
    return Ok();
#endif
}
