#pragma once

#include "core/errors/result.h"

#include <QString>

/// Renames a file with the platform's own call and nothing else. Qt's QFile::rename falls
/// back to copying and deleting when the plain rename fails; bytes another process appends
/// to the source in between are lost that way.
class NativeRename
{
public:
    /// Moves `from` to `to` on the same volume; on failure (the platform's reason as the
    /// error) `from` stays where it is. Callers make sure `to` does not exist: POSIX replaces
    /// an existing `to`, Windows refuses to.
    static Result<void> move(const QString &from, const QString &to);
};
