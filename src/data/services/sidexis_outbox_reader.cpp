#include "data/services/sidexis_outbox_reader.h"

#include "core/log/log_service.h"
#include "core/platform/file_writers.h"
#include "core/platform/native_rename.h"
#include "data/services/sidexis_message.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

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

Result<std::optional<SidexisOutboxReader::Entry>> SidexisOutboxReader::next()
{
    for (;;) {
        if (!QFileInfo::exists(workPath())) {
            m_loaded = false;
            const QFileInfo outbox(m_outboxPath);
            if (!outbox.exists() || outbox.size() == 0)
                return Ok(std::optional<Entry>());
            Result<bool> taken = _take();
            if (taken.isErr())
                return Err(taken.error());
            if (!taken.value())
                return Ok(std::optional<Entry>());
        }
        if (!m_loaded) {
            if (Result<void> loaded = _load(); loaded.isErr())
                return Err(loaded.error());
        }
        if (Result<void> read = _readMore(); read.isErr())
            return Err(read.error());
        if (std::optional<Entry> entry = _scan(m_offset, false))
            return Ok(std::move(entry));
        if (!_writerGone(m_cacheStart + m_cache.size()))
            return Ok(std::optional<Entry>());
        if (std::optional<Entry> entry = _scan(m_offset, true))
            return Ok(std::move(entry));
        if (Result<void> retired = _retire(); retired.isErr())
            return Err(retired.error());
    }
}

Result<void> SidexisOutboxReader::note(const Entry &entry, const QString &note)
{
    if (entry.offset != m_offset)
        return Err(AppError(QStringLiteral("Outbox message at %1 is not the one in hand").arg(entry.offset)));
    m_note = note;
    return _storeProgress();
}

Result<void> SidexisOutboxReader::finish(const Entry &entry)
{
    if (entry.offset != m_offset)
        return Err(AppError(QStringLiteral("Outbox message at %1 is not the one in hand").arg(entry.offset)));
    m_offset = entry.end;
    m_note.reset();
    return _storeProgress();
}

Result<bool> SidexisOutboxReader::_take()
{
    // The progress is reset before the rename: a stale progress file of an earlier work
    // file must never apply to the new one.
    m_offset = 0;
    m_note.reset();
    m_workId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (Result<void> stored = _storeProgress(); stored.isErr())
        return Err(stored.error());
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
    m_loaded = true;
    m_cacheStart = 0;
    m_cache.clear();
    m_lastSize = -1;
    return Ok(true);
}

Result<void> SidexisOutboxReader::_load()
{
    m_offset = 0;
    m_note.reset();
    m_workId.clear();
    if (QFileInfo::exists(progressPath())) {
        // Read and closed before anything is stored: Windows refuses to replace a file that
        // is still open.
        QFile progress(progressPath());
        if (!progress.open(QIODevice::ReadOnly))
            return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(progressPath(), progress.errorString())));
        const QList<QByteArray> lines = progress.readAll().split('\n');
        progress.close();
        bool valid = false;
        m_offset = lines.value(0).trimmed().toLongLong(&valid);
        if (!valid || m_offset < 0)
            return Err(AppError(QStringLiteral("Unreadable outbox progress in %1").arg(progressPath())));
        if (lines.size() > 1 && !lines.at(1).isEmpty())
            m_note = QString::fromUtf8(lines.at(1));
        m_workId = QString::fromUtf8(lines.value(2).trimmed());
    }
    if (m_workId.isEmpty()) {
        // Taken by a version that kept no id: one is drawn now and kept from here on.
        m_workId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (Result<void> stored = _storeProgress(); stored.isErr())
            return stored;
    }
    m_loaded = true;
    m_cacheStart = m_offset;
    m_cache.clear();
    m_lastSize = -1;
    return Ok();
}

Result<void> SidexisOutboxReader::_storeProgress()
{
    QSaveFile file(progressPath());
    if (!file.open(QIODevice::WriteOnly))
        return Err(AppError(QStringLiteral("Cannot write %1: %2").arg(progressPath(), file.errorString())));
    // Offset, note (an empty line for none) and work file id, one per line.
    const QByteArray content = QByteArray::number(m_offset) + '\n' + (m_note ? m_note->toUtf8() : QByteArray())
        + '\n' + m_workId.toUtf8() + '\n';
    file.write(content);
    if (!file.commit())
        return Err(AppError(QStringLiteral("Cannot write %1: %2").arg(progressPath(), file.errorString())));
    return Ok();
}

Result<void> SidexisOutboxReader::_readMore()
{
    if (m_offset > m_cacheStart) {
        m_cache.remove(0, std::min<qint64>(m_offset - m_cacheStart, m_cache.size()));
        m_cacheStart = m_offset;
    }
    QFile work(workPath());
    if (!work.open(QIODevice::ReadOnly))
        return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(workPath(), work.errorString())));
    const qint64 from = m_cacheStart + m_cache.size();
    if (work.size() > from) {
        if (!work.seek(from))
            return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(workPath(), work.errorString())));
        const QByteArray more = work.readAll();
        if (more.isEmpty() && work.error() != QFileDevice::NoError)
            return Err(AppError(QStringLiteral("Cannot read %1: %2").arg(workPath(), work.errorString())));
        m_cache.append(more);
    }
    return Ok();
}

std::optional<SidexisOutboxReader::Entry> SidexisOutboxReader::_scan(qint64 offset, bool writerGone)
{
    const qint64 local = offset - m_cacheStart;
    if (local < 0 || local >= m_cache.size())
        return std::nullopt;
    const std::optional<SidexisMessage::Cut> cut = SidexisMessage::cut(m_cache, local, writerGone);
    if (!cut)
        return std::nullopt;
    return Entry{m_cache.mid(local, cut->length), offset, offset + cut->consumed,
                 offset == m_offset ? m_note : std::nullopt,
                 m_workId + QLatin1Char(':') + QString::number(offset)};
}

bool SidexisOutboxReader::_writerGone(qint64 size)
{
    if (const std::optional<bool> writing = FileWriters::mayStillWrite(workPath()))
        return !*writing;
    if (size != m_lastSize) {
        m_lastSize = size;
        m_unchangedSince.start();
        return false;
    }
    return m_unchangedSince.hasExpired(m_gracePeriod.count());
}

Result<void> SidexisOutboxReader::_retire()
{
    // Work file first: a progress file left behind without it is reset by the next take.
    if (!QFile::remove(workPath()) && QFileInfo::exists(workPath()))
        return Err(AppError(QStringLiteral("Cannot delete %1").arg(workPath())));
    QFile::remove(progressPath());
    m_loaded = false;
    m_cache.clear();
    m_cacheStart = 0;
    m_offset = 0;
    m_note.reset();
    m_workId.clear();
    m_lastSize = -1;
    return Ok();
}
