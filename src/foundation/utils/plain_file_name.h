#pragma once

#include <QString>

/// Names that peers (imaging systems, mailboxes) hand us and that become part of a file
/// name: accepted only when they cannot lead out of the folder they are joined to.
class PlainFileName
{
public:
    PlainFileName() = delete;

    /// True unless the name is empty, "." or "..", absolute, or holds a path separator
    /// ("/" or "\") or a drive colon, on every platform alike: the peers run on Windows.
    static bool accepts(const QString &name);
};
