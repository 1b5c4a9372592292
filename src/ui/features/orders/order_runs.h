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
class OrderIntake;

/// The orders screen's three runs by hand: send patient data to the imaging systems, fetch
/// image information (both through OrderIntake), delete orders. Each awaits one order after
/// the other; a failure is recorded on its order (or logged) and the run goes on. Before each order the run asks
/// `proceed` and stops quietly when it says no (the screen was left). The services outlive
/// any run.
class OrderRuns
{
public:
    struct Services
    {
        IPatientRepository *patients = nullptr;
        IMmoRepository *images = nullptr;
        /// Sends the orders and fetches their image information.
        OrderIntake *intake = nullptr;
        /// Runs the file-system calls of a run off the event loop.
        BlockingIo io;
    };
    using Proceed = std::function<bool()>;

    OrderRuns() = delete;

    /// Hands each order's patient data to its system (OrderIntake::send). True when every
    /// order was handled.
    static QCoro::Task<bool> send(Services services, QList<Patient> orders, Proceed proceed);
    /// Runs the image-information export for each order (OrderIntake::fetch).
    static QCoro::Task<bool> fetch(Services services, QList<Patient> orders, Proceed proceed);
    /// Deletes each order and then its image files (on the pool: the image store may be a
    /// share); a file that cannot be deleted is logged. Runs to its end once started.
    static QCoro::Task<bool> remove(Services services, QStringList keys);

private:
    static QCoro::Task<> _removeOne(Services services, QString key);
};
