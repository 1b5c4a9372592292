#pragma once

#include "foundation/errors/result.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <optional>

/// One outbox file taken from the imaging system, with the offset up to which its messages
/// are finished kept in a progress file beside it. The progress file holds the offset, the
/// note of the message in hand and an id drawn when the file is taken, from which the
/// messages' keys are made.
///
/// Every call blocks on the file system (see SidexisOutboxReader).
class SidexisWorkFile
{
public:
    /// One message taken from the file.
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
        /// The id of the work file the message comes from.
        QString workId;
    };

    SidexisWorkFile(QString path, QString progressPath, std::chrono::milliseconds gracePeriod);

    QString path() const { return m_path; }
    QString progressPath() const { return m_progressPath; }
    QString id() const { return m_workId; }

    /// Stores a fresh progress (offset 0, a new id) before the outbox is renamed to `path`:
    /// a stale progress file of an earlier work file must never apply to the new one.
    Result<void> begin();
    /// Reads the stored progress; a file without one starts at offset 0 with `fallbackId`,
    /// or a new id when that is empty.
    Result<void> load(const QString &fallbackId = QString());

    /// The next message not yet finished; none when there is nothing to do now.
    Result<std::optional<Entry>> next();
    /// After `next` gave none: whether every byte is finished and no writer can append any
    /// more, so the file may be deleted.
    bool exhausted() const { return m_exhausted; }
    /// After `next` gave none: whether every byte read so far is finished (no partial
    /// message waits for its rest).
    bool drained() const { return m_offset == m_cacheStart + m_cache.size(); }

    Result<void> note(const Entry &entry, const QString &note);
    Result<void> finish(const Entry &entry);

    /// Moves the file and its progress to new names; false while another process holds the
    /// file open without letting it move. The progress is stored under its new name before
    /// the file moves, so a crash in between leaves only a progress file without its file.
    Result<bool> moveTo(const QString &path, const QString &progressPath);
    /// Deletes the file, then its progress.
    Result<void> remove();

private:
    Result<void> _storeProgress(const QString &progressPath) const;
    Result<void> _readMore();
    std::optional<Entry> _scan(qint64 offset, bool writerGone) const;
    bool _writerGone(qint64 size);

    QString m_path;
    QString m_progressPath;
    std::chrono::milliseconds m_gracePeriod;
    qint64 m_offset = 0;
    std::optional<QString> m_note;
    QString m_workId;
    // Bytes of the file from m_cacheStart on.
    qint64 m_cacheStart = 0;
    QByteArray m_cache;
    qint64 m_lastSize = -1;
    QElapsedTimer m_unchangedSince;
    bool m_exhausted = false;
};
