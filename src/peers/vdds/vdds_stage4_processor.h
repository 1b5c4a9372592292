#pragma once

#include "foundation/platform/foreign_file.h"
#include "domain/services/i_stage_processor.h"

#include <QString>

class IMmoRepository;
class ISystemRepository;
class PatientStateMachine;
class VddsService;

/// Has the VDDS imaging system export an order's listed images (MMOEXPORT), copies each
/// exported file into the image store under its image row's key and moves the order on to
/// where the PVS can fetch the images. The processing loop runs it for every waiting order.
/// A reported path that `exports` refuses is not touched: its row keeps no file and the order
/// gets the error, after the other images were taken.
class VddsStage4Processor : public IStageProcessor
{
public:
    VddsStage4Processor(VddsService &vdds, ISystemRepository &systems, IMmoRepository &mmos,
                        PatientStateMachine &stateMachine, QString imageStoreDirectory, ForeignFile exports = ForeignFile());

    PatientState handledState() const override { return PatientState::mmoinfexportReady; }
    QCoro::Task<> process(Patient order) override;

private:
    VddsService &m_vdds;
    ISystemRepository &m_systems;
    IMmoRepository &m_mmos;
    PatientStateMachine &m_stateMachine;
    QString m_imageStoreDirectory;
    ForeignFile m_exports;
};
