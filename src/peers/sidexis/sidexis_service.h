#pragma once

#include "foundation/errors/result.h"
#include "foundation/platform/blocking_io.h"
#include "domain/entities/patient.h"
#include "domain/entities/system.h"
#include "domain/services/i_sidexis_patient_sender.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>

class SettingsService;

/// Hands an order's patient data to a Sidexis-type imaging system by appending an N
/// message (patient) and an X message (extended patient and order data) to the system's
/// inbox file (its `patdatimport` path). Each message is one write to a file opened for
/// appending, so concurrent writers interleave only between whole messages. The file work
/// runs off the event loop through `io`. The order is not changed; callers decide its state.
class SidexisService : public ISidexisPatientSender
{
public:
    using Clock = std::function<QDateTime()>;

    /// `clock` gives the current time (local); the default reads the system clock.
    explicit SidexisService(SettingsService &settings, Clock clock = {}, BlockingIo io = BlockingIo());

    /// Ok when both messages were written. Err SIDEXIS_NOT_CONFIGURED when the system has no
    /// inbox path (nothing written), Err SIDEXIS_SEND_ERROR for any other failure (logged);
    /// an N message written before a failing X message stays in the inbox.
    QCoro::Task<Result<void>> sendPatientData(Patient order, System system) override;

private:
    static QString _formatDate(const QDate &date);
    static QString _formatTime(const QTime &time);

    SettingsService &m_settings;
    Clock m_clock;
    BlockingIo m_io;
};
