#pragma once

#include <QString>
#include <QStringList>

/// The newest lines of a log file as the log viewer shows them. Reading touches the disk,
/// so it runs off the window thread.
class LogLines
{
public:
    /// More lines than this are cut from the front: the newest ones matter.
    static constexpr qsizetype MaxLines = 500;

    /// Reads the whole file as UTF-8. A missing file has no lines; a file that cannot be read
    /// gives the single line "Fehler beim Lesen: " followed by the failure's text.
    static LogLines read(const QString &file);
    /// Splits text into lines (a final line break adds no empty line) and keeps the last
    /// MaxLines of them.
    static LogLines fromText(const QString &text);
    /// The single line that tells why the file could not be read.
    static LogLines failure(const QString &reason);

    QStringList lines;
    /// Older lines were left out.
    bool truncated = false;
};
