#pragma once

#include "foundation/errors/result.h"
#include "domain/entities/mmo.h"

#include <QCoroTask>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

class IMmoRepository;

/// Naming rules of the image store folder ("images" in the data directory). A file is
/// copied in under a temporary name and renamed when complete, so a file with the final
/// name is always whole; a temporary name left behind belongs to an interrupted copy.
class ImageStore
{
public:
    /// Ending of a copy in progress: the final file name followed by this suffix.
    static constexpr QLatin1StringView TemporaryCopySuffix{".part"};

    /// The temporary name under which `finalPath` is written before the rename.
    static QString temporaryCopyPath(const QString &finalPath) { return finalPath + TemporaryCopySuffix; }

    /// Whether `fileName` is such a temporary name.
    static bool isTemporaryCopy(const QString &fileName)
    {
        return fileName.endsWith(TemporaryCopySuffix, Qt::CaseSensitive);
    }

    /// Copies `source` to `finalPath` so that a file with the final name is always whole:
    /// the bytes go to the temporary name, are flushed to the disk, and the file is renamed
    /// over any existing `finalPath`. Runs off the event loop's thread. On failure the
    /// temporary file is removed and `finalPath` is left as it was.
    static QCoro::Task<Result<void>> copyIn(QString source, QString finalPath);

    /// Deletes the image files recorded for an order; the rows stay. A file that cannot be
    /// deleted (locked, a folder, gone meanwhile) is skipped. Returns how many were deleted.
    static QCoro::Task<int> deleteFilesOf(IMmoRepository *images, QString orderUuid);

    struct Deletion
    {
        int deleted = 0;
        /// Files that exist and could not be deleted.
        QStringList failed;
    };
    /// Deletes the image files of the given image rows, for a caller that read the rows
    /// before they went (an order's rows go with the order). Files already gone are skipped.
    static Deletion deleteFiles(const QList<Mmo> &rows);
};
