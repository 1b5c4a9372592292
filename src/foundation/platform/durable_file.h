#pragma once

#include <QString>

class QFile;

/// File operations whose durability the platform decides.
class DurableFile
{
public:
    /// Writes the file's data through to the disk (fsync, FlushFileBuffers). False on failure.
    static bool syncToDisk(QFile &file);

    /// Moves `from` over `to`, replacing an existing `to` in one step where the platform
    /// allows it. Returns an error text, or an empty text on success.
    static QString replace(const QString &from, const QString &to);
};
