#pragma once

#include "foundation/errors/result.h"

#include <QString>

/// Renames a file with the platform's own call and nothing else. Qt's QFile::rename falls
/// back to copying and deleting when the plain rename fails; bytes another process appends
/// to the source in between are lost that way.
class NativeRename
{
public:
    enum class Outcome {
        Moved,
        /// Another process holds `from` open and does not let it be moved (on Windows, an
        /// open without FILE_SHARE_DELETE); nothing changed, a later try may succeed.
        InUse,
    };

    /// Moves `from` to `to` on the same volume; when it is in use or on failure (the
    /// platform's reason as the error) `from` stays where it is. Callers make sure `to` does
    /// not exist: POSIX replaces an existing `to`, Windows refuses to.
    static Result<Outcome> move(const QString &from, const QString &to);
};
