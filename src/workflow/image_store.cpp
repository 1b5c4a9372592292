/*
 * Copies files into the image store and deletes the files that image rows point to. A copy runs on
 * a pool thread through the temporary name and reports failure as text, which copyIn turns into an
 * Err. Both ways of deleting end in deleteFiles, which touches the disk only and never the rows.
 */
#include "workflow/image_store.h"

#include "foundation/platform/durable_file.h"
#include "domain/entities/mmo.h"
#include "domain/repositories/i_mmo_repository.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;

/// The copy itself; an empty text on success, else what went wrong.
QString copyThroughTemporary(const QString &source, const QString &finalPath)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open %1: %2").arg(source, in.errorString());
    const QString temporary = ImageStore::temporaryCopyPath(finalPath);
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot create %1: %2").arg(temporary, out.errorString());

    QString failure;
    // Copies in pieces so that a large image is not held in memory whole: 2.5 MiB takes reads of
    // 1, 1 and 0.5 MiB. The first failure text ends the loop. An empty chunk alone is no failure;
    // the file's error state decides.
    while (failure.isEmpty() && !in.atEnd()) {
        const QByteArray chunk = in.read(ChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            failure = QStringLiteral("Cannot read %1: %2").arg(source, in.errorString());
        else if (out.write(chunk) != chunk.size())
            failure = QStringLiteral("Cannot write %1: %2").arg(temporary, out.errorString());
    }
    // Flushed before the rename, otherwise a power cut could leave the final name on a file whose
    // bytes never reached the disk.
    if (failure.isEmpty() && !DurableFile::syncToDisk(out))
        failure = QStringLiteral("Cannot flush %1: %2").arg(temporary, out.errorString());
    // Closed before the rename, because Windows does not let a file opened this way be renamed.
    out.close();
    if (failure.isEmpty()) {
        const QString renameError = DurableFile::replace(temporary, finalPath);
        if (!renameError.isEmpty())
            failure = QStringLiteral("Cannot rename %1 to %2: %3").arg(temporary, finalPath, renameError);
    }
    // Covers a failed read, write, flush and rename alike, so no failed copy keeps its temporary
    // file where removal works.
    if (!failure.isEmpty())
        QFile::remove(temporary);
    return failure;
}

} // namespace

QCoro::Task<Result<void>> ImageStore::copyIn(QString source, QString finalPath)
{
    const QString failure = co_await QtConcurrent::run(copyThroughTemporary, source, finalPath);
    if (!failure.isEmpty())
        co_return Err(AppError(failure));
    co_return Ok();
}

QCoro::Task<int> ImageStore::deleteFilesOf(IMmoRepository *images, QString orderUuid)
{
    const QList<Mmo> rows = co_await images->getByPatient(orderUuid);
    const int deleted = deleteFiles(rows).deleted;
    co_return deleted;
}

ImageStore::Deletion ImageStore::deleteFiles(const QList<Mmo> &rows)
{
    Deletion deletion;
    for (const Mmo &image : rows) {
        // Rows without a path or whose file is gone count neither as deleted nor as failed. If two
        // rows name the same file, the first deletes it and the second is skipped here.
        if (!image.filePath || image.filePath->isEmpty() || !QFileInfo::exists(*image.filePath))
            continue;
        if (QFile::remove(*image.filePath))
            ++deletion.deleted;
        else
            deletion.failed.append(*image.filePath);
    }
    return deletion;
}
