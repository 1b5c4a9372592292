/*
 * Wraps two file operations that differ by platform: forcing written data to the disk and renaming
 * one file over another.
 */
#include "foundation/platform/durable_file.h"

#include <QFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

bool DurableFile::syncToDisk(QFile &file)
{
    // Empties QFile's own buffer first; the system call below covers only data the operating
    // system has already received.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

QString DurableFile::replace(const QString &from, const QString &to)
{
    // rename(2) replaces atomically on POSIX; on Windows the standard library uses
    // MoveFileEx with MOVEFILE_REPLACE_EXISTING.
    std::error_code error;
    // The error_code overload reports failure through its argument instead of throwing.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    return error ? QString::fromLocal8Bit(error.message()) : QString();
}
