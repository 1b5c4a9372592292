#pragma once

#include <QString>

/// Renames a file with the platform's own call and nothing else. Qt's QFile::rename falls
/// back to copying and deleting when the plain rename fails; bytes another process appends
/// to the source in between are lost that way.
class NativeRename
{
public:
    /// Moves `from` to `to` on the same volume. Returns an error text, or an empty text on
    /// success; on failure `from` stays where it is. Callers make sure `to` does not exist:
    /// POSIX replaces an existing `to`, Windows refuses to.
    static QString move(const QString &from, const QString &to);
};
