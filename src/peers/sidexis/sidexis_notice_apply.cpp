#include "peers/sidexis/sidexis_notice_apply.h"

#include "foundation/log/log_service.h"
#include "foundation/platform/foreign_file.h"
#include "workflow/image_store.h"
#include "workflow/patient_state_machine.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

/// Where the image named in a notice stands.
enum class ImageFile {
    Present,
    Missing,
    CopiedBefore,
    /// Not a plain file (a directory, a pipe, a link): not taken.
    Refused,
};

/// What a call whose object went away while it waited gives back; its caller is gone too.
AppError stopped()
{
    return AppError(QStringLiteral("Sidexis notice left unfinished: the inbox was closed"));
}

} // namespace

SidexisNoticeApply::SidexisNoticeApply(IPatientRepository &orders, IMmoRepository &images,
                                       PatientStateMachine &stateMachine, QString imageStorePath, BlockingIo io,
                                       QObject *parent)
    : QObject(parent)
    , m_orders(orders)
    , m_images(images)
    , m_stateMachine(stateMachine)
    , m_imageStorePath(std::move(imageStorePath))
    , m_io(std::move(io))
{
}

QCoro::Task<Result<void>> SidexisNoticeApply::apply(SidexisNotice notice, QString outboxPath, QString bvs,
                                                    std::optional<Patient> waiting)
{
    QPointer<SidexisNoticeApply> self(this);
    const BlockingIo io = m_io;
    const QString store = m_imageStorePath;
    const QString source = QFileInfo(outboxPath).absoluteDir().filePath(notice.fileName);
    const QString target = QDir(store).filePath(notice.storedFileName());
    const QString orderLastname = notice.lastname.isEmpty() ? notice.patid : notice.lastname;

    PartialMmo row;
    row.pkUuid = notice.imageKey;
    row.patientUuid = waiting ? waiting->pkUuid : notice.newOrderKey;
    row.mmoid = notice.fileName;
    row.datum = notice.imageDate;
    row.zeit = notice.imageTime;
    row.type = notice.imageType;
    row.filePath = std::nullopt;
    std::optional<NewPatient> created;
    if (!waiting) {
        NewPatient order;
        order.bvs = bvs;
        order.patid = notice.patid;
        order.lastname = orderLastname;
        order.firstname = notice.firstname;
        order.birthday = notice.birthday;
        created = std::move(order);
    }
    const bool createsOrder = created.has_value();
    const std::optional<QString> earlier = co_await m_images.createOnce(std::move(row), std::move(created));
    if (!self)
        co_return Err(stopped());
    if (!earlier && createsOrder)
        LogService::i(QStringLiteral("SIDEXIS: Neuer Patient aus M-Token angelegt: %1 (%2, %3)")
                          .arg(notice.patid, notice.lastname, notice.firstname));
    std::optional<Patient> order;
    if (earlier) {
        order = co_await m_orders.getByUuid(*earlier);
        if (!self)
            co_return Err(stopped());
        if (!order)
            co_return Ok();
    } else if (waiting) {
        order = waiting;
    } else {
        Patient stored;
        stored.pkUuid = notice.newOrderKey;
        stored.state = toSqlValue(PatientState::mmoexportReady);
        stored.bvs = bvs;
        stored.patid = notice.patid;
        stored.lastname = orderLastname;
        stored.firstname = notice.firstname;
        order = std::move(stored);
    }

    QCoro::Task<Result<ImageFile>> locating =
        io.run(QStringLiteral("image"), [source, store, target]() -> Result<ImageFile> {
            // Before anything opens it: a pipe would hold the copy for good, a directory fail it
            // on every pass, and a link would serve whatever it points at.
            if (ForeignFile().refusal(source))
                return Ok(ImageFile::Refused);
            if (!QFileInfo::exists(source)) {
                // An earlier attempt may have copied the image before the imaging system removed it.
                return Ok(QFileInfo::exists(target) ? ImageFile::CopiedBefore : ImageFile::Missing);
            }
            if (!QDir().mkpath(store))
                return Err(AppError(QStringLiteral("Cannot create %1").arg(store)));
            return Ok(ImageFile::Present);
        });
    const Result<ImageFile> located = co_await std::move(locating);
    if (!self)
        co_return Err(stopped());
    if (located.isErr())
        co_return Err(located.error());
    const ImageFile image = located.value();
    if (image == ImageFile::Refused) {
        LogService::w(QStringLiteral("SIDEXIS M-Token: %1 ist keine gewöhnliche Datei, Bild nicht übernommen")
                          .arg(source));
    }
    if (image == ImageFile::Present) {
        const Result<void> copied = co_await ImageStore::copyIn(source, target);
        if (!self)
            co_return Err(stopped());
        if (copied.isErr())
            co_return Err(copied.error());
    }
    if (image == ImageFile::Present || image == ImageFile::CopiedBefore) {
        co_await m_images.updateImagePath(notice.imageKey, target);
        if (!self)
            co_return Err(stopped());
        // The PVS may have acknowledged the order while the image was being copied: then it
        // never got this one, which goes to a new order instead of being lost with the old.
        const std::optional<Patient> now = co_await m_orders.getByUuid(order->pkUuid);
        if (!self)
            co_return Err(stopped());
        if (now && now->state == toSqlValue(PatientState::mmoexportDelete)) {
            const std::optional<QString> successor = co_await m_images.moveUnservedToNewOrder(order->pkUuid);
            if (!self)
                co_return Err(stopped());
            if (successor) {
                LogService::i(QStringLiteral("SIDEXIS: Bild %1 kam nach der Quittung von Auftrag %2, neuer Auftrag %3")
                                  .arg(notice.imageKey, order->pkUuid, *successor));
            }
            co_return Ok();
        }
    }

    // A replayed notice finds its order already moved.
    if (order->state == toSqlValue(PatientState::mmoinfexport)) {
        const Result<void> moved = co_await m_stateMachine.transitionTo(order->pkUuid, PatientState::mmoexportReady);
        if (!self)
            co_return Err(stopped());
        if (moved.isErr())
            co_return Err(moved.error());
    }
    LogService::i(QStringLiteral("SIDEXIS M-Token: %1 – %2 (%3, %4)")
                      .arg(order->patid, notice.fileName, order->lastname, order->firstname));
    co_return Ok();
}
