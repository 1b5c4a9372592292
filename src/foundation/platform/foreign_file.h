#pragma once

#include <QString>

#include <optional>

/// The rule for a file that another program names for Velmora to take (copy in, then delete
/// at its place). Only a plain file qualifies: not a directory, device, pipe or socket, and
/// not reached through a symbolic link or junction. With a protected directory (Velmora's
/// data directory) nothing inside it qualifies either, but for its exchange folder, where
/// an imaging system may leave exports beside the exchange file: a careless or hostile reply
/// must never make Velmora delete its own store, images or log. The checks read the file's
/// entry only; the file itself is not opened.
class ForeignFile
{
public:
    explicit ForeignFile(QString protectedDirectory = {}, QString exchangeDirectory = {});

    /// Why the file must not be taken, or nothing when it may. A path that does not exist
    /// is not refused here (there is nothing to take).
    std::optional<QString> refusal(const QString &path) const;

private:
    QString m_protectedDirectory;
    QString m_exchangeDirectory;
};
