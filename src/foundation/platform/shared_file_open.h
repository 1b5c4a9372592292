#pragma once

#include "foundation/errors/result.h"

#include <QFile>
#include <QString>

/// Opens files for reading without standing in their writers' way. Windows refuses to
/// replace, rename or delete a file while any handle to it lacks FILE_SHARE_DELETE, which
/// QFile never asks for: an imaging system writing its answer beside the exchange file and
/// renaming it over would fail whenever the answer arrives during one of our reads.
class SharedFileOpen
{
public:
    /// Opens `path` read-only into `file`, letting others read, write, rename and delete it
    /// meanwhile; the error holds the system's reason.
    static Result<void> forReading(QFile &file, const QString &path);

    /// Opens (or creates) `path` unbuffered for appending into `file`: every write lands at
    /// the file's end as it is then, also after another writer has appended (QFile's Append
    /// on Windows only seeks to the end once, at the open). Others may read, write, rename
    /// and delete it meanwhile; the error holds the system's reason.
    static Result<void> forAppending(QFile &file, const QString &path);
};
