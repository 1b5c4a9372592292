#include "peers/vdds/vdds_stage4_processor.h"

#include "foundation/log/log_service.h"
#include "workflow/image_store.h"
#include "workflow/order_advance.h"
#include "workflow/patient_state_machine.h"
#include "workflow/temp_service.h"
#include "peers/vdds/vdds_service.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "domain/services/stage_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

/// For each image identifier the row that receives the exported file: the first row
/// without a file, or the last row when all of them have one.
QHash<QString, Mmo> rowsByMmoid(const QList<Mmo> &rows)
{
    QHash<QString, Mmo> lookup;
    for (const Mmo &row : rows) {
        if (!row.mmoid)
            continue;
        const auto entered = lookup.constFind(*row.mmoid);
        if (entered == lookup.cend() || entered->filePath)
            lookup.insert(*row.mmoid, row);
    }
    return lookup;
}

/// "{image key}.{extension}": the row's extension, else the exported file's.
QString storeFileName(const Mmo &row, const QString &exportedPath)
{
    const QString extension =
        row.ext && !row.ext->isEmpty() ? *row.ext : QFileInfo(exportedPath).suffix();
    return extension.isEmpty() ? row.pkUuid : row.pkUuid + QLatin1Char('.') + extension;
}

} // namespace

VddsStage4Processor::VddsStage4Processor(VddsService &vdds, ISystemRepository &systems, IMmoRepository &mmos,
                                         PatientStateMachine &stateMachine, QString imageStoreDirectory,
                                         ForeignFile exports)
    : m_vdds(vdds)
    , m_systems(systems)
    , m_mmos(mmos)
    , m_stateMachine(stateMachine)
    , m_imageStoreDirectory(std::move(imageStoreDirectory))
    , m_exports(std::move(exports))
{
}

QCoro::Task<> VddsStage4Processor::process(Patient order)
{
    const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
    if (!system)
        throw StageFailure::badState(QStringLiteral("No SYSTEM record for BVS=") + order.bvs);

    const QList<Mmo> rows = co_await m_mmos.getByPatient(order.pkUuid);
    if (rows.isEmpty()) {
        throw StageFailure::badState(QStringLiteral("MMOEXPORT gestartet ohne MMO-Einträge (Patient %1)")
                                         .arg(order.pkUuid));
    }

    const Result<VddsStage4Result> reply =
        co_await m_vdds.runMmoexport(rows, order, *system, TempService::tempDir());
    if (reply.isErr())
        throw StageFailure::exception(reply.error());

    if (!QDir().mkpath(m_imageStoreDirectory))
        throw AppError(QStringLiteral("Cannot create the image store ") + m_imageStoreDirectory);
    const QHash<QString, Mmo> lookup = rowsByMmoid(rows);
    QStringList refused;
    for (const VddsImageResult &image : reply.value().images) {
        const auto row = lookup.constFind(image.mmoid);
        if (row == lookup.cend())
            continue;
        // Checked before anything else looks at the path: neither copied nor deleted.
        if (const std::optional<QString> why = m_exports.refusal(image.path)) {
            LogService::w(QStringLiteral("VddsStage4Processor: exported path of order %1 refused (%2): %3")
                              .arg(order.pkUuid, *why, image.path));
            refused.append(QDir::toNativeSeparators(image.path));
            continue;
        }
        if (!QFileInfo::exists(image.path))
            continue;
        if (row->filePath) {
            // Stored by an earlier run that ended before the order moved on: the export asked
            // for it again, and the copy is not needed. Left there, it would stay for good.
            QFile::remove(image.path);
            continue;
        }
        const QString target = QDir(m_imageStoreDirectory).filePath(storeFileName(*row, image.path));
        // The copy is complete on disk before its path is recorded.
        const Result<void> copied = co_await ImageStore::copyIn(image.path, target);
        if (copied.isErr())
            throw copied.error();
        QFile exported(image.path);
        if (!exported.remove())
            throw AppError(QStringLiteral("Cannot delete %1: %2").arg(image.path, exported.errorString()));
        co_await m_mmos.updateImagePath(row->pkUuid, target);
    }
    if (!refused.isEmpty()) {
        throw StageFailure::exception(AppError(QStringLiteral("Ungültiger Exportpfad: ") + refused.join(QStringLiteral(", ")),
                                               ErrorCode::Stage4BvsError));
    }
    // A move that is not stored leaves the order to be exported again; the files stored now are
    // not copied a second time.
    co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoexportReady,
                              QStringLiteral("images exported to the image store"));
}
