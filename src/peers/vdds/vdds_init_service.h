#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class IMmoRepository;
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
    /// `registryFile` is the path of vdds_mmi.ini (see VddsRegistryFile). The image store is
    /// needed to delete the image files of the orders of a system that is removed.
    VddsInitService(QString registryFile, ISystemRepository &systems, IPatientRepository &orders,
                    IMmoRepository &images);

    /// Registers and then discovers. Failures to read or write the registry are logged and
    /// end the run (reading) or are passed over (writing); failing database statements are
    /// thrown. The task uses nothing of the service itself, only the repositories, which
    /// must live until it ends.
    QCoro::Task<void> initialize();

    /// Whether the last `initialize` found the registration missing and could not write the
    /// registry file (a practice's normal user may not write C:\Windows): the imaging systems
    /// were still read, but the registry does not list the program.
    bool isRegistrationUnwritten() const { return *m_registrationUnwritten; }

private:
    struct Stores
    {
        ISystemRepository *systems;
        IPatientRepository *orders;
        IMmoRepository *images;
        /// Set when the registration could not be written; shared, as the task may outlive
        /// the service.
        std::shared_ptr<bool> registrationUnwritten;
    };

    static QCoro::Task<void> _initialize(QString registryFile, Stores stores);
    static QCoro::Task<void> _discover(IniDocument document, Stores stores);
    /// Deletes the image files of the system's orders; their rows go with the orders.
    static QCoro::Task<void> _deleteImageFiles(QString bvs, Stores stores);

    QString m_registryFile;
    ISystemRepository &m_systems;
    IPatientRepository &m_orders;
    IMmoRepository &m_images;
    std::shared_ptr<bool> m_registrationUnwritten = std::make_shared<bool>(false);
};
