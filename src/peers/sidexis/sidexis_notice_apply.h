#pragma once

#include "foundation/errors/result.h"
#include "foundation/platform/blocking_io.h"
#include "peers/sidexis/sidexis_notice.h"
#include "domain/entities/patient.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class IMmoRepository;
class IPatientRepository;
class PatientStateMachine;

/// Stores what one image notice reports. The image row, and the order when none waits for
/// the patient (created directly in MMOEXPORT_READY), are stored in one transaction under
/// the notice's keys; the image named beside the outbox is copied into the image store and
/// its path recorded; a waiting order in MMOINFEXPORT moves to MMOEXPORT_READY. Applying the
/// same notice again, after a failure at any step or a crash, ends with the same one order
/// and one image row. Every file-system call on a mailbox path runs off the event loop
/// through `io`.
///
/// Each call works on its own copies of the notice, the paths and the waiting order, so the
/// caller may change its state while a call runs; once this object is gone, a running call
/// stops at its next step.
class SidexisNoticeApply : public QObject
{
public:
    SidexisNoticeApply(IPatientRepository &orders, IMmoRepository &images, PatientStateMachine &stateMachine,
                       QString imageStorePath, BlockingIo io = BlockingIo(), QObject *parent = nullptr);

    /// Applies `notice`, read from the outbox at `outboxPath` of the imaging system `bvs`;
    /// `waiting` is the order that waits for the patient's images, if any. Err when the image
    /// store cannot be created or the image not copied (the image row stays without a file,
    /// for a later attempt), or the order cannot be moved. A failing statement of the store
    /// is thrown, as the repositories throw it.
    QCoro::Task<Result<void>> apply(SidexisNotice notice, QString outboxPath, QString bvs,
                                    std::optional<Patient> waiting);

private:
    IPatientRepository &m_orders;
    IMmoRepository &m_images;
    PatientStateMachine &m_stateMachine;
    QString m_imageStorePath;
    BlockingIo m_io;
};
