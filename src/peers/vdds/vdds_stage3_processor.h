#pragma once

#include "domain/services/i_stage_processor.h"

class IMmoRepository;
class ISystemRepository;
class PatientStateMachine;
class SettingsService;
class VddsService;

/// Fetches an order's image list from its VDDS imaging system (MMOINFEXPORT) and records
/// one image row per listed image; the order then waits for the image export. Run by hand
/// from the orders screen, not by the processing loop.
class VddsStage3Processor : public IStageProcessor
{
public:
    VddsStage3Processor(VddsService &vdds, ISystemRepository &systems, IMmoRepository &mmos,
                        PatientStateMachine &stateMachine, SettingsService &settings);

    PatientState handledState() const override { return PatientState::mmoinfexport; }
    QCoro::Task<> process(Patient order) override;

private:
    VddsService &m_vdds;
    ISystemRepository &m_systems;
    IMmoRepository &m_mmos;
    PatientStateMachine &m_stateMachine;
    SettingsService &m_settings;
};
