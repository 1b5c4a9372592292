#pragma once

#include "foundation/platform/blocking_io.h"
#include "domain/entities/patient.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class IMmoRepository;
class IPatientRepository;
class IStageProcessor;
class ISystemRepository;
class PatientStateMachine;
class SidexisService;
class VddsService;

/// The orders screen's three runs by hand: send patient data to the imaging systems, fetch
/// image information, delete orders. Each awaits one order after the other; a failure is
/// recorded on its order (or logged) and the run goes on. Before each order the run asks
/// `proceed` and stops quietly when it says no (the screen was left). The services outlive
/// any run.
class OrderRuns
{
public:
    struct Services
    {
        IPatientRepository *patients = nullptr;
        ISystemRepository *systems = nullptr;
        IMmoRepository *images = nullptr;
        PatientStateMachine *stateMachine = nullptr;
        VddsService *vdds = nullptr;
        SidexisService *sidexis = nullptr;
        /// The VDDS image-information export (stage 3).
        IStageProcessor *imageInformation = nullptr;
        /// The directory for VDDS exchange files.
        std::function<QString()> exchangeDirectory;
        /// Runs the file-system calls of a run off the event loop.
        BlockingIo io;
    };
    using Proceed = std::function<bool()>;

    OrderRuns() = delete;

    /// Hands each order's patient data to its system: Sidexis systems through their inbox,
    /// every other one through PATDATIMPORT (then the order waits for its image information).
    /// True when every order was handled.
    static QCoro::Task<bool> send(Services services, QList<Patient> orders, Proceed proceed);
    /// Runs the image-information export for each order.
    static QCoro::Task<bool> fetch(Services services, QList<Patient> orders, Proceed proceed);
    /// Deletes each order and then its image files (on the pool: the image store may be a
    /// share); a file that cannot be deleted is logged. Runs to its end once started.
    static QCoro::Task<bool> remove(Services services, QStringList keys);

    /// The text recorded for an order whose BVS id has no system.
    static QString notConfigured(const QString &bvs);

private:
    static QCoro::Task<> _sendOne(Services services, Patient order);
    static QCoro::Task<> _fetchOne(Services services, Patient order);
    static QCoro::Task<> _removeOne(Services services, QString key);
};
