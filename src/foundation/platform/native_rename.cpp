#include "foundation/platform/native_rename.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#endif

Result<NativeRename::Outcome> NativeRename::move(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_COPY_ALLOWED the move never turns into a copy onto another volume,
    // and without MOVEFILE_REPLACE_EXISTING it never overwrites. A file another process
    // holds open without FILE_SHARE_DELETE fails with a sharing violation.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), 0))
        return Ok(Outcome::Moved);
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION)
        return Ok(Outcome::InUse);
    return Err(AppError(qt_error_string(static_cast<int>(error))));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return Ok(Outcome::Moved);
    return Err(AppError(qt_error_string(errno)));
#endif
}
