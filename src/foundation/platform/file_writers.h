#pragma once

#include <QString>

#include <optional>

/// Whether another process may still write to a file.
class FileWriters
{
public:
    /// true when another process holds the file open, false when none does, none when the
    /// platform cannot tell (everywhere but Windows, where an exclusive open proves it).
    static std::optional<bool> mayStillWrite(const QString &path);
};
