/*
 * Reads one taken outbox file message by message and keeps the reading position in a progress file
 * beside it. Either begin or load must come first, since they set the offset and the work id.
 * After that, next reads new bytes into a cache and cuts the message at the offset, and finish
 * moves the offset past it and stores it. The cache holds the file's bytes from m_cacheStart on,
 * so file offsets are turned into cache positions by subtracting it.
 */
#include "peers/sidexis/sidexis_work_file.h"

#include "foundation/platform/file_writers.h"
#include "foundation/platform/native_rename.h"
#include "peers/sidexis/sidexis_message.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

SidexisWorkFile::SidexisWorkFile(QString path, QString progressPath, std::chrono::milliseconds gracePeriod)
    : m_path(std::move(path))
    , m_progressPath(std::move(progressPath))
    , m_gracePeriod(gracePeriod)
{
}

// Touches only the progress file, so it can run before the work file exists.
Result<void> SidexisWorkFile::begin()
{
    m_offset = 0;
    m_note.reset();
    m_workId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_cacheStart = 0;
    m_cache.clear();
    // No real size equals -1, so the first check for a writer counts as a change and starts the
    // grace period.
    m_lastSize = -1;
    m_exhausted = false;
    return _storeProgress(m_progressPath);
}

// Without a progress file, reading starts at offset 0. With the same fallback id, the messages
// then get the same keys as before, because a key is made of id and offset.
Result<void> SidexisWorkFile::load(const QString &fallbackId)
{
    m_offset = 0;
    m_note.reset();
    m_workId.clear();
    m_exhausted = false;
    if (QFileInfo::exists(m_progressPath)) {
        // Read and closed before anything is stored: Windows refuses to replace a file that
        // is still open.
        QFile progress(m_progressPath);
        if (!progress.open(QIODevice::ReadOnly))
            return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(m_progressPath, progress.errorString())));
        const QList<QByteArray> lines = progress.readAll().split('\n');
        progress.close();
        bool valid = false;
        // An empty or damaged first line is an error rather than offset 0, which would hand out
        // finished messages again.
        m_offset = lines.value(0).trimmed().toLongLong(&valid);
        if (!valid || m_offset < 0)
            return Err(AppError(QStringLiteral("Unreadable outbox progress in %1").arg(m_progressPath)));
        if (lines.size() > 1 && !lines.at(1).isEmpty())
            m_note = QString::fromUtf8(lines.at(1));
        // value gives an empty array when the third line is absent, which leads to the branch
        // below.
        m_workId = QString::fromUtf8(lines.value(2).trimmed());
    }
    if (m_workId.isEmpty()) {
        // Taken by a version that kept no id: one is drawn now and kept from here on.
        m_workId = fallbackId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : fallbackId;
        if (Result<void> stored = _storeProgress(m_progressPath); stored.isErr())
            return stored;
    }
    m_cacheStart = m_offset;
    m_cache.clear();
    m_lastSize = -1;
    return Ok();
}

Result<std::optional<SidexisWorkFile::Entry>> SidexisWorkFile::next()
{
    m_exhausted = false;
    if (Result<void> read = _readMore(); read.isErr())
        return Err(read.error());
    // Two passes: the first cuts while more bytes may still come; the second runs only when the
    // writer is gone and lets the cut deal with a tail that will not grow. The file is exhausted
    // when that finds nothing either.
    if (std::optional<Entry> entry = _scan(m_offset, false))
        return Ok(std::move(entry));
    if (!_writerGone(m_cacheStart + m_cache.size()))
        return Ok(std::optional<Entry>());
    if (std::optional<Entry> entry = _scan(m_offset, true))
        return Ok(std::move(entry));
    m_exhausted = true;
    return Ok(std::optional<Entry>());
}

// The note takes one line of the progress file, so it must not contain a line break; the text
// after it would be read back as the work id.
Result<void> SidexisWorkFile::note(const Entry &entry, const QString &note)
{
    if (entry.offset != m_offset)
        return Err(AppError(QStringLiteral("Outbox message at %1 is not the one in hand").arg(entry.offset)));
    m_note = note;
    return _storeProgress(m_progressPath);
}

Result<void> SidexisWorkFile::finish(const Entry &entry)
{
    // After an entry from 0 to 120 is finished, the offset is 120, so finishing it a second time
    // is refused instead of moving the offset.
    if (entry.offset != m_offset)
        return Err(AppError(QStringLiteral("Outbox message at %1 is not the one in hand").arg(entry.offset)));
    m_offset = entry.end;
    m_note.reset();
    return _storeProgress(m_progressPath);
}

// The progress is stored under the new name first, so the moved file has its offset and id from
// the moment it appears. The members change last; after a failure the object still points to the
// old pair.
Result<bool> SidexisWorkFile::moveTo(const QString &path, const QString &progressPath)
{
    if (Result<void> stored = _storeProgress(progressPath); stored.isErr())
        return Err(stored.error());
    // The platform's rename only, as for the outbox itself: a writer that still holds the file
    // goes on appending to it under its new name.
    const Result<NativeRename::Outcome> moved = NativeRename::move(m_path, path);
    if (moved.isErr() || moved.value() == NativeRename::Outcome::InUse) {
        QFile::remove(progressPath);
        if (moved.isErr())
            return Err(AppError(QStringLiteral("Cannot rename %1 to %2: %3").arg(m_path, path, moved.error().message())));
        return Ok(false);
    }
    // A progress file left here by a crash is reset by the next take.
    QFile::remove(m_progressPath);
    m_path = path;
    m_progressPath = progressPath;
    return Ok(true);
}

// A file that is already gone counts as deleted. If the progress went first, a crash in between
// would leave a work file that is read from its start again.
Result<void> SidexisWorkFile::remove()
{
    // The file first: a progress file left behind without it is reset by the next take.
    if (!QFile::remove(m_path) && QFileInfo::exists(m_path))
        return Err(AppError(QStringLiteral("Cannot delete %1").arg(m_path)));
    QFile::remove(m_progressPath);
    return Ok();
}

Result<void> SidexisWorkFile::_storeProgress(const QString &progressPath) const
{
    // QSaveFile replaces the old file only at commit, so a crash leaves either the old progress or
    // the new one. A failed write also makes commit fail.
    QSaveFile file(progressPath);
    if (!file.open(QIODevice::WriteOnly))
        return Err(AppError(QStringLiteral("Cannot write %1: %2").arg(progressPath, file.errorString())));
    // Offset, note (an empty line for none) and work file id, one per line.
    const QByteArray content = QByteArray::number(m_offset) + '\n' + (m_note ? m_note->toUtf8() : QByteArray())
        + '\n' + m_workId.toUtf8() + '\n';
    file.write(content);
    if (!file.commit())
        return Err(AppError(QStringLiteral("Cannot write %1: %2").arg(progressPath, file.errorString())));
    return Ok();
}

Result<void> SidexisWorkFile::_readMore()
{
    if (m_offset > m_cacheStart) {
        // With 200 bytes cached from 0 and an offset of 120, the first 120 are dropped, the cache
        // starts at 120, and reading goes on at 120 + 80 = 200.
        m_cache.remove(0, std::min<qint64>(m_offset - m_cacheStart, m_cache.size()));
        m_cacheStart = m_offset;
    }
    // Opened anew on each call and closed on return, so that no handle of ours is open when next
    // checks for a writer or the file is renamed.
    QFile work(m_path);
    if (!work.open(QIODevice::ReadOnly))
        return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(m_path, work.errorString())));
    const qint64 from = m_cacheStart + m_cache.size();
    if (work.size() > from) {
        if (!work.seek(from))
            return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(m_path, work.errorString())));
        const QByteArray more = work.readAll();
        if (more.isEmpty() && work.error() != QFileDevice::NoError)
            return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(m_path, work.errorString())));
        m_cache.append(more);
    }
    return Ok();
}

std::optional<SidexisWorkFile::Entry> SidexisWorkFile::_scan(qint64 offset, bool writerGone) const
{
    const qint64 local = offset - m_cacheStart;
    if (local < 0 || local >= m_cache.size())
        return std::nullopt;
    const std::optional<SidexisMessage::Cut> cut = SidexisMessage::cut(m_cache, local, writerGone);
    if (!cut)
        return std::nullopt;
    // The entry holds length bytes, but its end counts the consumed ones, which is where finish
    // puts the offset. The stored note belongs only to the message at the current offset. Id "ab"
    // and offset 120 give the key "ab:120".
    return Entry{m_cache.mid(local, cut->length), offset, offset + cut->consumed,
                 offset == m_offset ? m_note : std::nullopt,
                 m_workId + QLatin1Char(':') + QString::number(offset), m_workId};
}

bool SidexisWorkFile::_writerGone(qint64 size)
{
    // Where the platform can tell, its answer decides and the grace period is not used.
    if (const std::optional<bool> writing = FileWriters::mayStillWrite(m_path))
        return !*writing;
    // The time counts from the call that first saw this size. With 30 seconds of grace, 500 bytes
    // seen now and again after 31 seconds mean the writer is gone; 510 bytes would start the wait
    // anew.
    if (size != m_lastSize) {
        m_lastSize = size;
        m_unchangedSince.start();
        return false;
    }
    return m_unchangedSince.hasExpired(m_gracePeriod.count());
}
