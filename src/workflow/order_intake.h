#pragma once

#include "foundation/errors/result.h"
#include "domain/entities/patient.h"
#include "domain/entities/patient_state.h"
#include "domain/entities/system.h"
#include "domain/repositories/new_patient.h"
#include "domain/services/vdds_stage3_result.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <variant>

class IMmoRepository;
class IPatientRepository;
class ISidexisPatientSender;
class IStageProcessor;
class ISystemRepository;
class IVddsPatientImport;
class PatientStateMachine;

/// How an order reaches its imaging system, for the REST submission and the orders screen
/// alike: which road the system's interface takes (the Sidexis inbox for "SLIDA", the VDDS
/// exchange for every other one), the hand-over, the image rows an immediate image list
/// brings and the state the order moves to. A failed hand-over becomes the order's error text
/// and comes back as an Err; nothing is thrown, a failure of the order store included. A
/// state move that cannot be stored after a hand-over is handled as OrderAdvance describes.
class OrderIntake
{
public:
    /// Where a hand-over left its order.
    struct HandOver
    {
        PatientState state = PatientState::patdatimport;
        /// The image rows recorded from an immediate image list (MMOINFEXPORT_READY), else 0.
        int imageCount = 0;
    };
    /// A submission that is stored.
    struct Stored
    {
        QString uuid;
        /// Ok: the state the order moved to (or waits in). Err: the exchange's failure, now the
        /// order's error text.
        Result<HandOver> handOver;
    };
    /// Why a submission was not taken.
    enum class Refusal {
        /// No system, hidden ones included, has the order's BVS id; nothing is stored.
        UnknownSystem,
        /// The order was stored but could not be read back.
        NotReadBack,
        /// The order store failed (logged); the order may be stored, and handed over when the
        /// image rows of its image list could not be written.
        StoreFailed,
    };
    using Submission = std::variant<Refusal, Stored>;

    OrderIntake(IPatientRepository &orders, ISystemRepository &systems, IMmoRepository &images,
                IVddsPatientImport &vdds, ISidexisPatientSender &sidexis, PatientStateMachine &stateMachine,
                IStageProcessor &imageInformation);

    /// A new order from the practice-management system: stored in PATDATIMPORT, then handed
    /// over at once where its system calls for it. A Sidexis system gets it through its inbox
    /// (MMOINFEXPORT); a VDDS system only when the order asks for its image list at once
    /// (`makemmos` 1: the listed images become the order's image rows and it moves to
    /// MMOINFEXPORT_READY, or to DONE when none is listed), otherwise the order waits in
    /// PATDATIMPORT; a system of another interface gets it through PATDATIMPORT (MMOINFEXPORT).
    QCoro::Task<Submission> submit(NewPatient order);
    /// Staff send a stored order's patient data: a Sidexis system through its inbox (the order
    /// keeps its state), every other one through PATDATIMPORT (MMOINFEXPORT). Err when it
    /// could not be sent; its text is the order's error text now, `notConfigured` for a BVS
    /// id without a system.
    QCoro::Task<Result<void>> send(Patient order);
    /// Staff fetch a VDDS order's image information (the stage-3 processor, which moves the
    /// order on). Err when that failed; its text is the order's error text now.
    QCoro::Task<Result<void>> fetch(Patient order);

    /// The text recorded for an order whose BVS id has no system.
    static QString notConfigured(const QString &bvs);

private:
    QCoro::Task<Result<HandOver>> _handOver(Patient order, System system);
    /// Records the image rows of an immediate image list and moves the order on.
    QCoro::Task<HandOver> _takeImageList(Patient order, std::optional<VddsStage3Result> listed);
    /// Records `error` as the order's error text and returns it.
    QCoro::Task<ErrValue> _recordFailure(Patient order, AppError error);

    IPatientRepository &m_orders;
    ISystemRepository &m_systems;
    IMmoRepository &m_images;
    IVddsPatientImport &m_vdds;
    ISidexisPatientSender &m_sidexis;
    PatientStateMachine &m_stateMachine;
    IStageProcessor &m_imageInformation;
};
