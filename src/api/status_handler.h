#pragma once

#include "api/api_reply.h"
#include "api/api_request.h"
#include "domain/entities/patient_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

class IPatientRepository;
class ISystemRepository;
class SettingsService;

/// The self-refreshing HTML status page at "/" and "/status": readiness, start time,
/// uptime, configured interfaces and pending orders. Built anew for every request; only
/// reads. Its creation time is the server's start time.
class StatusHandler
{
public:
    StatusHandler(std::function<bool()> isProcessingRunning, std::function<bool()> isSidexisInboxRunning,
                  IPatientRepository *orders, quint16 port, SettingsService *settings, ISystemRepository *systems,
                  QString version);

    QCoro::Task<ApiReply> statusPage(ApiRequest request);

    /// "07.03.2026  09:05:00" in local time.
    static QString isoLocal(const QDateTime &time);
    /// "07.03.2026" in local time.
    static QString isoDate(const QDateTime &time);
    /// "26h 03m 09s"; hours are not wrapped at 24.
    static QString formatUptime(qint64 seconds);
    /// The label of the state in the pending list and the per-state table.
    static QString stateLabel(PatientState state);

private:
    std::function<bool()> m_isProcessingRunning;
    std::function<bool()> m_isSidexisInboxRunning;
    IPatientRepository *m_orders;
    quint16 m_port;
    SettingsService *m_settings;
    ISystemRepository *m_systems;
    QString m_version;
    QDateTime m_startTime;
};
