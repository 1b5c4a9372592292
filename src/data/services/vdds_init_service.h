#pragma once

#include <QCoroTask>
#include <QString>

class IniDocument;
class IPatientRepository;
class ISystemRepository;

/// Joins the VDDS-media registry at start: registers the program there as a
/// practice-management program (PVS) and mirrors the imaging systems (BVS) listed there
/// into the systems table, removing VDDS systems that are no longer listed together with
/// their orders.
class VddsInitService
{
public:
    /// `registryFile` is the path of vdds_mmi.ini (see VddsRegistryFile).
    VddsInitService(QString registryFile, ISystemRepository &systems, IPatientRepository &orders);

    /// Registers and then discovers. Failures to read or write the registry are logged and
    /// end the run (reading) or are passed over (writing); failing database statements are
    /// thrown. The task uses nothing of the service itself, only the repositories, which
    /// must live until it ends.
    QCoro::Task<void> initialize();

private:
    static QCoro::Task<void> _initialize(QString registryFile, ISystemRepository *systems,
                                         IPatientRepository *orders);
    /// Adds or corrects the program's own section and its [PVS] entry; true when the
    /// document changed.
    static bool _register(IniDocument &document);
    static QCoro::Task<void> _discover(IniDocument document, ISystemRepository *systems,
                                       IPatientRepository *orders);

    QString m_registryFile;
    ISystemRepository &m_systems;
    IPatientRepository &m_orders;
};
