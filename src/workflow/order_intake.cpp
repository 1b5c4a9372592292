/*
 * Takes orders from submission to their imaging system and records the outcome. submit stores the
 * order and passes it to _handOver, which picks the road by the system's interface; a VDDS reply
 * continues into _takeImageList. send and fetch work on orders that are already stored. Exchange
 * failures arrive as Err values and store failures as exceptions; send and fetch turn both into
 * the order's error text through the state machine, while submit answers an exception with a
 * Refusal.
 */
#include "workflow/order_intake.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/order_advance.h"
#include "workflow/patient_state_machine.h"
#include "workflow/temp_service.h"
#include "domain/entities/bvs_interface.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "domain/services/i_sidexis_patient_sender.h"
#include "domain/services/i_stage_processor.h"
#include "domain/services/i_vdds_patient_import.h"
#include "domain/services/vdds_image_row.h"

namespace {

QString handedOverTo(const System &system)
{
    return QStringLiteral("patient data handed over to BVS ") + system.bvs;
}

} // namespace

// Only references are kept, so the objects passed in must outlive this one and every task it has
// started.
OrderIntake::OrderIntake(IPatientRepository &orders, ISystemRepository &systems, IMmoRepository &images,
                         IVddsPatientImport &vdds, ISidexisPatientSender &sidexis, PatientStateMachine &stateMachine,
                         IStageProcessor &imageInformation)
    : m_orders(orders)
    , m_systems(systems)
    , m_images(images)
    , m_vdds(vdds)
    , m_sidexis(sidexis)
    , m_stateMachine(stateMachine)
    , m_imageInformation(imageInformation)
{
}

QString OrderIntake::notConfigured(const QString &bvs)
{
    return QStringLiteral("BVS ") + bvs + QStringLiteral(" nicht konfiguriert");
}

QCoro::Task<OrderIntake::Submission> OrderIntake::submit(NewPatient order)
{
    try {
        // Looked up before the order is created, so that an unknown BVS id leaves no row behind.
        const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
        if (!system)
            co_return Submission(Refusal::UnknownSystem);
        const QString uuid = co_await m_orders.create(order);
        // create yields only the uuid; the hand-over needs the full order as the store holds it.
        const std::optional<Patient> stored = co_await m_orders.getByUuid(uuid);
        if (!stored)
            co_return Submission(Refusal::NotReadBack);
        // A failed hand-over still counts as a stored submission: the Err travels inside Stored
        // and is not a Refusal.
        Result<HandOver> handOver = co_await _handOver(*stored, *system);
        co_return Submission(Stored{uuid, std::move(handOver)});
    } catch (...) {
        LogService::e(QStringLiteral("Order submission for BVS ") + order.bvs + QStringLiteral(" failed"),
                      describeException(std::current_exception()));
        co_return Submission(Refusal::StoreFailed);
    }
}

// The parameters are taken by value because a coroutine keeps its own copies across each co_await;
// references could dangle once the caller's objects are gone.
QCoro::Task<Result<OrderIntake::HandOver>> OrderIntake::_handOver(Patient order, System system)
{
    if (BvsInterface::isSidexis(system.bvsInterface)) {
        const Result<void> sent = co_await m_sidexis.sendPatientData(order, system);
        if (sent.isErr())
            co_return co_await _recordFailure(order, sent.error());
        co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoinfexport, handedOverTo(system));
        co_return Ok(HandOver{PatientState::mmoinfexport, 0});
    }
    const bool isVdds = BvsInterface::isVdds(system.bvsInterface);
    // A missing makemmos counts as 0, and only exactly 1 asks for images at once. Nothing is sent
    // in the other cases and no state move is made, so the order stays as it was stored.
    if (isVdds && order.makemmos.value_or(0) != 1)
        co_return Ok(HandOver{PatientState::patdatimport, 0});

    const Result<std::optional<VddsStage3Result>> imported =
        co_await m_vdds.runPatdatimport(order, system, TempService::tempDir());
    if (imported.isErr())
        co_return co_await _recordFailure(order, imported.error());
    if (!isVdds) {
        // Only a VDDS system is known to list images in its PATDATIMPORT reply.
        co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoinfexport, handedOverTo(system));
        co_return Ok(HandOver{PatientState::mmoinfexport, 0});
    }
    // From here on the patient data has been handed over, so a missing image list is no error; it
    // is treated like an empty one.
    const HandOver taken = co_await _takeImageList(order, imported.value());
    co_return Ok(HandOver(taken));
}

QCoro::Task<OrderIntake::HandOver> OrderIntake::_takeImageList(Patient order, std::optional<VddsStage3Result> listed)
{
    const QList<VddsMmoInfo> entries = listed ? listed->mmos : QList<VddsMmoInfo>{};
    const QString names = order.lastname + QStringLiteral(", ") + order.firstname + QStringLiteral(" (BVS: ")
                          + order.bvs + QLatin1Char(')');
    if (entries.isEmpty()) {
        co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::done,
                                  QStringLiteral("BVS ") + order.bvs + QStringLiteral(" listed no images"));
        LogService::i(QStringLiteral("makemmos: keine Bilder gefunden – ") + names);
        co_return HandOver{PatientState::done, 0};
    }
    // Rows from an earlier list go first, so that taking a list again replaces the images instead
    // of doubling them.
    co_await m_images.deleteByPatient(order.pkUuid);
    for (const VddsMmoInfo &entry : entries)
        co_await m_images.create(vddsImageRow(order.pkUuid, entry));
    const int count = static_cast<int>(entries.size());
    // Moved on only after every row is written. If a create throws, this move is not reached, and
    // the exception ends in submit's catch as StoreFailed.
    co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoinfexportReady,
                              QString::number(count) + QStringLiteral(" image rows recorded"));
    LogService::i(QStringLiteral("MMOINFEXPORT ") + order.patid + QStringLiteral(": ") + QString::number(count)
                  + QStringLiteral(" Bild(er) gefunden – ") + names);
    // This is the state aimed at: OrderAdvance reports a move that was not stored only in the log,
    // so the stored state can still be the earlier one.
    co_return HandOver{PatientState::mmoinfexportReady, count};
}

QCoro::Task<Result<void>> OrderIntake::send(Patient order)
{
    // Failures are collected here and recorded after the try block, because C++ does not allow
    // co_await inside a catch handler.
    std::optional<AppError> failure;
    try {
        const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
        if (!system) {
            failure = AppError(notConfigured(order.bvs));
        } else if (BvsInterface::isSidexis(system->bvsInterface)) {
            // The order keeps its state: the image notices in the outbox move it on.
            const Result<void> sent = co_await m_sidexis.sendPatientData(order, *system);
            if (sent.isErr())
                failure = sent.error();
        } else {
            // Unlike submit, this sends whatever makemmos says and looks only at whether the
            // exchange failed; an image list in the reply is not turned into rows.
            const Result<std::optional<VddsStage3Result>> imported =
                co_await m_vdds.runPatdatimport(order, *system, TempService::tempDir());
            if (imported.isErr())
                failure = imported.error();
            else
                co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoinfexport,
                                          handedOverTo(*system));
        }
    } catch (...) {
        // Only the store can fail here; the exchanges return their failures.
        failure = AppError(describeException(std::current_exception()));
        LogService::e(QStringLiteral("Sending order ") + order.pkUuid + QStringLiteral(" failed"), failure->message());
    }
    if (!failure)
        co_return Ok();
    // Reached from each failing branch above, so an unknown BVS id, a failed exchange and a store
    // exception all leave their text on the order.
    co_await m_stateMachine.setError(order, failure->toString());
    co_return Err(AppError(*failure));
}

QCoro::Task<Result<void>> OrderIntake::fetch(Patient order)
{
    // Carried out of the try block as in send, since setError has to be awaited outside the
    // handler.
    std::optional<QString> failure;
    try {
        // The processor returns no result to check: a failure shows only as an exception, and a
        // normal return counts as success.
        co_await m_imageInformation.process(order);
    } catch (...) {
        // The stage processor's failure text ("Exception: …", "Bad state: …") is the error text.
        failure = describeException(std::current_exception());
    }
    if (!failure)
        co_return Ok();
    co_await m_stateMachine.setError(order, *failure);
    co_return Err(AppError(*failure));
}

// Returns a bare ErrValue, which _handOver can pass on as its own failed Result. The text is taken
// from the error before it is moved into the return value; the other way round it would be read
// from a moved-from object.
QCoro::Task<ErrValue> OrderIntake::_recordFailure(Patient order, AppError error)
{
    // The order stays where it is, with the exchange's failure as its error text.
    co_await m_stateMachine.setError(order, error.toString());
    co_return Err(std::move(error));
}
