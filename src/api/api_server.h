#pragma once

#include "foundation/errors/result.h"
#include "api/api_request.h"
#include "api/deferred_responder.h"
#include "api/http_limits.h"

#include <QAbstractHttpServer>
#include <QCoroTask>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>

class BodyBudget;
class RequestsInProgress;
class IMmoRepository;
class OrderIntake;
class IPatientRepository;
class ISystemRepository;
class PatientStateMachine;
class QTcpServer;
class SettingsService;

/// The local REST API and status page. `start` builds the handlers and the route table for
/// one listening period and binds all IPv4 interfaces; `stop` closes the listening socket.
/// Every request is logged, passes the key check and is routed; handlers are coroutines, so
/// a slow one never holds up other requests. Every connection is held to the limits (header
/// and body size, idle and header time, connections at once) before the HTTP module reads it,
/// and the bodies being received on all connections together to a budget.
/// Image files are read and encoded for their answers on a thread of the server's own.
class ApiServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 19812;

    ApiServer(IPatientRepository *orders, ISystemRepository *systems, IMmoRepository *images, OrderIntake *intake,
              PatientStateMachine *stateMachine, SettingsService *settings,
              std::chrono::milliseconds bindTimeout = std::chrono::seconds(5), HttpLimits limits = {},
              QObject *parent = nullptr);
    ~ApiServer() override;

    /// Binds 0.0.0.0 on the configured port (19812 when unset). The callbacks tell the
    /// status page whether the processing loop and the Sidexis inbox run. Err naming the port
    /// when it cannot be bound.
    QCoro::Task<Result<void>> start(std::function<bool()> isProcessingRunning,
                                    std::function<bool()> isSidexisInboxRunning);
    /// Stops listening; requests in progress still get their answer. Also when stopped.
    QCoro::Task<> stop();
    /// The same, at once, for callers outside a coroutine (the program's stop).
    void close();

    bool isListening() const;
    /// The bound port, 0 when stopped.
    quint16 port() const;
    /// Request-body bytes that the connections hold now, as the body budget counts them.
    qint64 bodyBytesHeld() const;
    /// Requests whose answers are still being made (also of earlier listening periods).
    int requestsInProgress() const;
    /// For the program's stop: answers every request still in progress with 503 at once;
    /// what its handler makes later is not sent. Returns how many there were.
    int answerUnfinished();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Pipeline;

    std::shared_ptr<const Pipeline> _buildPipeline(QString version, quint16 port,
                                                   std::function<bool()> isProcessingRunning,
                                                   std::function<bool()> isSidexisInboxRunning) const;
    static QCoro::Task<> _serve(ApiRequest request, std::shared_ptr<RequestsInProgress> requests, quint64 id,
                                std::shared_ptr<const Pipeline> pipeline);

    IPatientRepository *m_orders;
    ISystemRepository *m_systems;
    IMmoRepository *m_images;
    OrderIntake *m_intake;
    PatientStateMachine *m_stateMachine;
    SettingsService *m_settings;
    std::chrono::milliseconds m_bindTimeout;
    HttpLimits m_limits;
    /// Shared by the connections of every listening period, also those a restart hands over.
    std::shared_ptr<BodyBudget> m_bodyBudget;
    QPointer<QTcpServer> m_server;
    std::shared_ptr<const Pipeline> m_pipeline;
    /// Shared with every request being served, which may outlive the server.
    std::shared_ptr<RequestsInProgress> m_requests;
    /// Reads and encodes the files of image answers, off the event loop.
    QThreadPool m_encoders;
};
