/*
 * Renames an imaging system's outbox out of its way and hands out the messages inside one at a
 * time. A call to next asks the files set aside first, then the current work file, and takes a new
 * outbox only when nothing lies at the work path. The caller gives the entry back to note or
 * finish, which find its file by the work id the entry carries. An entry that was not finished is
 * offered again by a later next, so reading moves on only through finish.
 */
#include "peers/sidexis/sidexis_outbox_reader.h"

#include "foundation/platform/native_rename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SidexisOutboxReader::SidexisOutboxReader(QString outboxPath, std::chrono::milliseconds gracePeriod)
    : m_outboxPath(std::move(outboxPath))
    , m_gracePeriod(gracePeriod)
{
}

QString SidexisOutboxReader::workPath() const
{
    return m_outboxPath + QStringLiteral(".work");
}

QString SidexisOutboxReader::progressPath() const
{
    return m_outboxPath + QStringLiteral(".progress");
}

QString SidexisOutboxReader::setAsidePath(const QString &workId) const
{
    return m_outboxPath + QStringLiteral(".work-") + workId;
}

QString SidexisOutboxReader::setAsideProgressPath(const QString &workId) const
{
    return m_outboxPath + QStringLiteral(".progress-") + workId;
}

Result<std::optional<SidexisOutboxReader::Entry>> SidexisOutboxReader::next()
{
    if (!m_setAsideLoaded) {
        if (Result<void> loaded = _loadSetAside(); loaded.isErr())
            return Err(loaded.error());
    }
    // A message or an error from one of these files ends the call before the current work file or
    // the outbox is looked at.
    for (auto file = m_setAside.begin(); file != m_setAside.end();) {
        // Deleted from outside since the last call: its progress describes nothing any more and
        // goes with it.
        if (!QFileInfo::exists(file->path())) {
            QFile::remove(file->progressPath());
            file = m_setAside.erase(file);
            continue;
        }
        Result<std::optional<Entry>> entry = file->next();
        if (entry.isErr() || entry.value())
            return entry;
        // A writer may still append here, so the file stays in the list for the next call, and the
        // loop goes on so that it does not hold back the files after it.
        if (!file->exhausted()) {
            ++file;
            continue;
        }
        // The entry leaves the list only once the file is gone; after a failed delete it is still
        // there, and the next call tries again.
        if (Result<void> removed = file->remove(); removed.isErr())
            return Err(removed.error());
        file = m_setAside.erase(file);
    }
    for (;;) {
        // Deleted by hand meanwhile: whatever now lies at the work path is read afresh.
        if (m_current && !QFileInfo::exists(m_current->path()))
            m_current.reset();
        if (!m_current) {
            // A work file left by an earlier run comes before the outbox: its stored progress is
            // loaded, and reading goes on at the offset where that run stopped.
            if (QFileInfo::exists(workPath())) {
                SidexisWorkFile pending(workPath(), progressPath(), m_gracePeriod);
                if (Result<void> loaded = pending.load(); loaded.isErr())
                    return Err(loaded.error());
                m_current = std::move(pending);
            } else {
                if (!_outboxHasBytes())
                    return Ok(std::optional<Entry>());
                Result<bool> taken = _take();
                if (taken.isErr())
                    return Err(taken.error());
                if (!taken.value())
                    return Ok(std::optional<Entry>());
            }
        }
        Result<std::optional<Entry>> entry = m_current->next();
        if (entry.isErr() || entry.value())
            return entry;
        // Deleting the finished file frees the work path, so the next round can take a waiting
        // outbox within this same call.
        if (m_current->exhausted()) {
            if (Result<void> removed = m_current->remove(); removed.isErr())
                return Err(removed.error());
            m_current.reset();
            continue;
        }
        // Finished, but a writer may still hold it: the next outbox does not wait for that.
        if (!m_current->drained() || !_outboxHasBytes())
            return Ok(std::optional<Entry>());
        const QString id = m_current->id();
        Result<bool> moved = m_current->moveTo(setAsidePath(id), setAsideProgressPath(id));
        if (moved.isErr())
            return Err(moved.error());
        // The file could not be moved yet: it stays the current one, and the outbox waits for a
        // later call.
        if (!moved.value())
            return Ok(std::optional<Entry>());
        m_setAside.push_back(std::move(*m_current));
        m_current.reset();
    }
}

Result<void> SidexisOutboxReader::note(const Entry &entry, const QString &note)
{
    SidexisWorkFile *file = _holding(entry);
    if (!file)
        return Err(AppError(QStringLiteral("Outbox message %1 is not the one in hand").arg(entry.key)));
    return file->note(entry, note);
}

Result<void> SidexisOutboxReader::finish(const Entry &entry)
{
    SidexisWorkFile *file = _holding(entry);
    if (!file)
        return Err(AppError(QStringLiteral("Outbox message %1 is not the one in hand").arg(entry.key)));
    return file->finish(entry);
}

bool SidexisOutboxReader::holdsTakenFiles() const
{
    return !m_setAside.empty() || QFileInfo::exists(workPath());
}

// The progress file is written before the rename. In the other order, a crash in between would
// leave the new work file beside the progress of an earlier one, whose offset would skip messages.
Result<bool> SidexisOutboxReader::_take()
{
    SidexisWorkFile taken(workPath(), progressPath(), m_gracePeriod);
    if (Result<void> begun = taken.begin(); begun.isErr())
        return Err(begun.error());
    // The platform's rename only: a copy-and-delete fallback would lose whatever the imaging
    // system appends between the copy and the delete. A failed rename leaves the outbox as it
    // is; one the imaging system holds open without letting it move (Windows) is taken on a
    // later pass, once the system has let go of it.
    const Result<NativeRename::Outcome> moved = NativeRename::move(m_outboxPath, workPath());
    if (moved.isErr()) {
        return Err(AppError(
            QStringLiteral("Cannot rename %1 to %2: %3").arg(m_outboxPath, workPath(), moved.error().message())));
    }
    if (moved.value() == NativeRename::Outcome::InUse)
        return Ok(false);
    // Set only after the rename has succeeded, so a failed attempt leaves no current file behind;
    // its progress file is overwritten by the next begin.
    m_current = std::move(taken);
    return Ok(true);
}

Result<void> SidexisOutboxReader::_loadSetAside()
{
    // Files set aside before a restart. A progress file without its work file is left from a
    // crash while one was being set aside (the work file had not moved) or deleted.
    const QFileInfo outbox(m_outboxPath);
    const QDir folder = outbox.absoluteDir();
    const QString workPrefix = outbox.fileName() + QStringLiteral(".work-");
    const QString progressPrefix = outbox.fileName() + QStringLiteral(".progress-");
    // Both patterns end in a dash before the wildcard, so the current pair, "<outbox>.work" and
    // "<outbox>.progress", does not match and is left to next.
    const QStringList names = folder.entryList({workPrefix + QLatin1Char('*'), progressPrefix + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (name.startsWith(progressPrefix)) {
            const QString id = name.mid(progressPrefix.size());
            if (!names.contains(workPrefix + id))
                QFile::remove(folder.filePath(name));
            continue;
        }
        // For an outbox "out.txt", the name "out.txt.work-ab" gives the id "ab", and the two paths
        // are built from it again.
        const QString id = name.mid(workPrefix.size());
        SidexisWorkFile file(setAsidePath(id), setAsideProgressPath(id), m_gracePeriod);
        // The id from the name stands in when the progress file holds none, so the messages get
        // their keys from the id the file was set aside under.
        if (Result<void> loaded = file.load(id); loaded.isErr())
            return loaded;
        m_setAside.push_back(std::move(file));
    }
    m_setAsideLoaded = true;
    return Ok();
}

bool SidexisOutboxReader::_outboxHasBytes() const
{
    const QFileInfo outbox(m_outboxPath);
    // An empty outbox is left in place, as taking it would yield a work file without messages.
    return outbox.exists() && outbox.size() > 0;
}

// The id stays with a file when it is set aside, so an entry handed out before the move still
// finds it. Whether the entry is the one in hand is checked by the work file, by offset.
SidexisWorkFile *SidexisOutboxReader::_holding(const Entry &entry)
{
    if (m_current && m_current->id() == entry.workId)
        return &*m_current;
    for (SidexisWorkFile &file : m_setAside) {
        if (file.id() == entry.workId)
            return &file;
    }
    return nullptr;
}
