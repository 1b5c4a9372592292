#pragma once

#include "foundation/errors/result.h"
#include "peers/sidexis/sidexis_work_file.h"

#include <QString>

#include <chrono>
#include <list>
#include <optional>

/// Takes the messages an imaging system appends to its outbox file without losing any.
///
/// The outbox is renamed to a work file beside it ("<outbox>.work"); the imaging system
/// then starts a new outbox, while a writer that still holds the old file open goes on
/// appending to the work file. Messages are handed out one at a time from an offset kept
/// in a progress file ("<outbox>.progress") that `finish` advances once the caller has
/// stored the message's effects, so a message that failed is handed out again, and after a
/// crash at most the message in hand is. The progress file also holds an id drawn for the
/// work file when it is taken, from which the messages' keys are made.
///
/// A work file is deleted only when no writer can still append to it: on Windows when an
/// exclusive open succeeds, elsewhere when it has stayed unchanged for the grace period.
/// That wait never holds back the next outbox: once every message of the work file is
/// finished and the outbox has new bytes, the work file is set aside under its id
/// ("<outbox>.work-<id>" with "<outbox>.progress-<id>") and the outbox is taken at once. A
/// set-aside file is still read, so what a late writer appends to it is handed out too,
/// until it is deleted in its turn.
///
/// Messages are cut by their two-byte length (SidexisMessage::cut); bytes that do not form a framed message are
/// cut into lines at CR LF, as the mailbox has always been read.
///
/// Every call blocks on the file system; callers on the event loop run them elsewhere (see
/// BlockingIo). Calls must not overlap, but may come from different threads one after another.
class SidexisOutboxReader
{
public:
    static constexpr std::chrono::milliseconds DefaultGracePeriod{std::chrono::seconds(30)};

    using Entry = SidexisWorkFile::Entry;

    explicit SidexisOutboxReader(QString outboxPath, std::chrono::milliseconds gracePeriod = DefaultGracePeriod);

    QString outboxPath() const { return m_outboxPath; }
    QString workPath() const;
    QString progressPath() const;
    /// Where a work file with the id `workId` is set aside, and its progress.
    QString setAsidePath(const QString &workId) const;
    QString setAsideProgressPath(const QString &workId) const;

    /// The next message not yet finished; none when there is nothing to do now. Takes the
    /// outbox when no work file is pending or the pending one is finished.
    Result<std::optional<Entry>> next();

    /// Stores `note` with the message in hand (e.g. which rows it already produced), so a
    /// later attempt after a failure can go on from there.
    Result<void> note(const Entry &entry, const QString &note);

    /// Records that the message's effects are stored; it is not handed out again.
    Result<void> finish(const Entry &entry);

    /// Whether a taken file is still there: the work file, or one set aside as last seen by
    /// `next`.
    bool holdsTakenFiles() const;

private:
    /// Renames the outbox to the work file; false while another process holds it open
    /// without letting it move.
    Result<bool> _take();
    Result<void> _loadSetAside();
    bool _outboxHasBytes() const;
    SidexisWorkFile *_holding(const Entry &entry);

    QString m_outboxPath;
    std::chrono::milliseconds m_gracePeriod;
    std::optional<SidexisWorkFile> m_current;
    // Finished work files that a writer may still append to, oldest first.
    std::list<SidexisWorkFile> m_setAside;
    bool m_setAsideLoaded = false;
};
