/*
 * Turns one order into image rows. The order's BVS selects the imaging system, the service asks
 * that system for its list, and the list then replaces the rows stored for the order. The row
 * count decides the order's next state. A missing system or a failed reply leaves by exception
 * before any row is touched.
 */
#include "peers/vdds/vdds_stage3_processor.h"

#include "foundation/log/log_service.h"
#include "workflow/order_advance.h"
#include "workflow/patient_state_machine.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "domain/services/vdds_image_row.h"
#include "peers/vdds/vdds_service.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "domain/services/stage_failure.h"

VddsStage3Processor::VddsStage3Processor(VddsService &vdds, ISystemRepository &systems, IMmoRepository &mmos,
                                         PatientStateMachine &stateMachine, SettingsService &settings)
    : m_vdds(vdds)
    , m_systems(systems)
    , m_mmos(mmos)
    , m_stateMachine(stateMachine)
    , m_settings(settings)
{
}

QCoro::Task<> VddsStage3Processor::process(Patient order)
{
    const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
    if (!system)
        throw StageFailure::badState(QStringLiteral("No SYSTEM record for BVS=") + order.bvs);

    const Setting settings = co_await m_settings.get();
    const Result<VddsStage3Result> reply =
        co_await m_vdds.runMmoinfexport(order, settings.searchDayOffset, *system, TempService::tempDir());
    if (reply.isErr())
        throw StageFailure::exception(reply.error());

    const QList<VddsMmoInfo> &listed = reply.value().mmos;
    // Old rows go only after a good reply, so a failed request keeps them, and a repeated run
    // replaces the list instead of doubling it.
    co_await m_mmos.deleteByPatient(order.pkUuid);
    for (const VddsMmoInfo &info : listed)
        co_await m_mmos.create(vddsImageRow(order.pkUuid, info));

    LogService::i(QStringLiteral("MMOINFEXPORT %1: %2 Bild(er) gefunden – %3, %4 (BVS: %5)")
                      .arg(order.patid, QString::number(listed.size()), order.lastname, order.firstname, order.bvs));
    // An empty list is a valid reply but leaves nothing to export, so the order ends in error.
    // With 3 images it moves to mmoinfexportReady, the state VddsStage4Processor handles.
    if (listed.isEmpty())
        co_await m_stateMachine.setError(order, QStringLiteral("Keine Bilder im BVS gefunden."));
    else
        co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoinfexportReady,
                                  QString::number(listed.size()) + QStringLiteral(" image rows recorded"));
}
