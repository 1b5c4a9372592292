#pragma once

#include "core/errors/result.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <optional>

/// Takes the messages an imaging system appends to its outbox file without losing any.
///
/// The outbox is renamed to a work file beside it ("<outbox>.work"); the imaging system
/// then starts a new outbox, while a writer that still holds the old file open goes on
/// appending to the work file. Messages are handed out one at a time from an offset kept
/// in a progress file ("<outbox>.progress") that `finish` advances once the caller has
/// stored the message's effects, so a message that failed is handed out again, and after a
/// crash at most the message in hand is. The progress file also holds an id drawn for the
/// work file when it is taken, from which the messages' keys are made. The work file is deleted only when no writer can
/// still append to it: on Windows when an exclusive open succeeds, elsewhere when it has
/// stayed unchanged for the grace period. Only then is the next outbox taken.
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

    /// One message taken from the work file.
    struct Entry
    {
        /// A whole framed message (length bytes through CR LF), or a line without its CR LF.
        QByteArray bytes;
        qint64 offset = 0;
        qint64 end = 0;
        /// What the caller noted for this message before a failure or crash, if anything.
        std::optional<QString> note;
        /// Names this message: the same whenever it is handed out again, also after a
        /// restart; never the same for another message, also of a later work file.
        QString key;
    };

    explicit SidexisOutboxReader(QString outboxPath, std::chrono::milliseconds gracePeriod = DefaultGracePeriod);

    QString outboxPath() const { return m_outboxPath; }
    QString workPath() const;
    QString progressPath() const;

    /// The next message not yet finished; none when there is nothing to do now. Takes the
    /// outbox when no work file is pending.
    Result<std::optional<Entry>> next();

    /// Stores `note` with the message in hand (e.g. which rows it already produced), so a
    /// later attempt after a failure can go on from there.
    Result<void> note(const Entry &entry, const QString &note);

    /// Records that the message's effects are stored; it is not handed out again.
    Result<void> finish(const Entry &entry);

private:
    /// Renames the outbox to the work file; false while another process holds it open
    /// without letting it move.
    Result<bool> _take();
    Result<void> _load();
    Result<void> _storeProgress();
    Result<void> _readMore();
    std::optional<Entry> _scan(qint64 offset, bool writerGone);
    bool _writerGone(qint64 size);
    Result<void> _retire();

    QString m_outboxPath;
    std::chrono::milliseconds m_gracePeriod;
    bool m_loaded = false;
    qint64 m_offset = 0;
    std::optional<QString> m_note;
    QString m_workId;
    // Bytes of the work file from m_cacheStart on.
    qint64 m_cacheStart = 0;
    QByteArray m_cache;
    qint64 m_lastSize = -1;
    QElapsedTimer m_unchangedSince;
};
