/*
 * Runs the listening periods of the REST API and carries each request from the socket to its
 * answer. start binds the port and then builds a Pipeline of checks and routes. handleRequest
 * copies the request, parks its responder in m_requests and launches _serve, which runs the host
 * check, the key check and the handler, then takes the responder back to send the reply. close
 * drops the server and its Pipeline, yet running _serve coroutines hold shares of what they use
 * and can finish. Call close before another start, which simply replaces m_server and m_pipeline.
 */
#include "api/api_server.h"

#include "foundation/errors/app_error.h"
#include "foundation/platform/freed_memory.h"
#include "foundation/log/log_service.h"
#include "workflow/settings_service.h"
#include "api/api_key_middleware.h"
#include "api/api_router.h"
#include "api/body_budget.h"
#include "api/guarded_tcp_server.h"
#include "api/requests_in_progress.h"
#include "api/health_handler.h"
#include "api/host_check_middleware.h"
#include "api/orders_handler.h"
#include "api/quiet_memory_release.h"
#include "api/status_handler.h"
#include "api/systems_handler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Sent when no Pipeline exists and, through answerUnfinished, to requests still open at the
// program's stop.
ApiReply unavailable()
{
    return ApiReply::text(503, QByteArrayLiteral("Service Unavailable"));
}

} // namespace

/// What one listening period serves with; requests in flight keep it alive after a stop.
struct ApiServer::Pipeline
{
    // Runs first; the key check is asked only when this one returns no rejection.
    std::shared_ptr<HostCheckMiddleware> hostCheck;
    std::shared_ptr<ApiKeyMiddleware> keyCheck;
    // The routes own the handler objects through shared pointers, so keeping the Pipeline keeps
    // those alive too.
    ApiRouter router;
};

// The service pointers are stored, not owned, and are passed on to the handlers. They have to
// outlive requests still being served as well as this object, because a Pipeline may live on after
// close.
ApiServer::ApiServer(IPatientRepository *orders, ISystemRepository *systems, IMmoRepository *images,
                     OrderIntake *intake, PatientStateMachine *stateMachine, SettingsService *settings,
                     std::chrono::milliseconds bindTimeout, HttpLimits limits, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_orders(orders)
    , m_systems(systems)
    , m_images(images)
    , m_intake(intake)
    , m_stateMachine(stateMachine)
    , m_settings(settings)
    , m_bindTimeout(bindTimeout)
    , m_limits(limits)
    , m_bodyBudget(std::make_shared<BodyBudget>(limits.bodyBudgetBytes))
    , m_requests(std::make_shared<RequestsInProgress>())
{
    // One thread: encoding competes for a processor with the event loop, which runs the
    // window and every other answer; concurrent downloads take turns on it instead.
    m_encoders.setMaxThreadCount(1);
}

ApiServer::~ApiServer() = default;

QCoro::Task<Result<void>> ApiServer::start(std::function<bool()> isProcessingRunning,
                                           std::function<bool()> isSidexisInboxRunning)
{
    const QString version = QCoreApplication::applicationVersion();
    // The settings read may suspend, and the server may be destroyed meanwhile; self is then null
    // and no member may be touched.
    QPointer<ApiServer> self(this);
    const Setting setting = co_await m_settings->get();
    if (!self)
        co_return Err(AppError(QStringLiteral("ApiServer: deleted while starting")));
    const int port = setting.apiPort.value_or(DefaultPort);

    // Held by the unique_ptr until the bind is accepted, so each early return below deletes the
    // server and frees the port.
    auto server = std::make_unique<GuardedTcpServer>(m_limits, m_bodyBudget);
    QElapsedTimer bindTime;
    bindTime.start();
    // QTcpServer::listen binds synchronously, so the limit can only be checked afterwards.
    if (!server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) {
        co_return Err(AppError(QStringLiteral("REST-API konnte nicht auf Port %1 gestartet werden – Port bereits "
                                              "belegt (läuft noch eine andere Velmora-Instanz?). Details: %2")
                                   .arg(port)
                                   .arg(server->errorString())));
    }
    // A time equal to the limit passes: with 5000 ms, 5000 is accepted and 5001 fails, even though
    // the port was bound.
    if (std::chrono::milliseconds(bindTime.elapsed()) > m_bindTimeout) {
        co_return Err(AppError(QStringLiteral("ApiServer: binding port %1 took longer than %2 ms")
                                   .arg(port)
                                   .arg(m_bindTimeout.count())));
    }
    // Large request bodies and image answers leave freed memory with the allocator.
    auto *memoryRelease = new QuietMemoryRelease(&FreedMemory::giveBack, QuietMemoryRelease::DefaultQuietTime,
                                                 server.get());
    connect(server.get(), &GuardedTcpServer::connectionClosed, memoryRelease, &QuietMemoryRelease::connectionClosed);
    m_server = server.release();
    bind(m_server); // becomes our child
    // Built after the bind so that the status page names the port actually bound.
    m_pipeline =
        _buildPipeline(version, m_server->serverPort(), std::move(isProcessingRunning), std::move(isSidexisInboxRunning));
    LogService::i(QStringLiteral("ApiServer: listening on port ") + QString::number(m_server->serverPort()));
    co_return Ok();
}

QCoro::Task<> ApiServer::stop()
{
    close();
    co_return;
}

void ApiServer::close()
{
    if (m_server) {
        m_server->close();
        // Accepted connections are children of the listening server; they stay so that
        // requests in progress can still be answered.
        const auto sockets = m_server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
        // The list is a copy, so changing parents while looping does not disturb it.
        for (QTcpSocket *socket : sockets)
            socket->setParent(this);
        delete m_server.data();
        m_server = nullptr;
    }
    // Running coroutines keep their own share. A new request on a kept connection now finds no
    // Pipeline and gets 503 until the next start.
    m_pipeline.reset();
    LogService::i(QStringLiteral("ApiServer: stopped"));
}

bool ApiServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 ApiServer::port() const
{
    return isListening() ? m_server->serverPort() : 0;
}

qint64 ApiServer::bodyBytesHeld() const
{
    return m_bodyBudget->inUse();
}

int ApiServer::requestsInProgress() const
{
    return m_requests->count();
}

int ApiServer::answerUnfinished()
{
    // Once answered here, a request has no responder left for take in _serve to find, so its later
    // reply is dropped.
    const int answered = m_requests->answerAll(unavailable());
    if (answered > 0)
        LogService::w(QStringLiteral("ApiServer: %1 request(s) unfinished at the stop answered 503").arg(answered));
    return answered;
}

std::shared_ptr<const ApiServer::Pipeline> ApiServer::_buildPipeline(QString version, quint16 port,
                                                                     std::function<bool()> isProcessingRunning,
                                                                     std::function<bool()> isSidexisInboxRunning) const
{
    auto pipeline = std::make_shared<Pipeline>();
    pipeline->hostCheck = std::make_shared<HostCheckMiddleware>(m_settings, HostCheckMiddleware::machineNames());
    pipeline->keyCheck = std::make_shared<ApiKeyMiddleware>(m_settings);
    auto status = std::make_shared<StatusHandler>(std::move(isProcessingRunning), std::move(isSidexisInboxRunning),
                                                  m_orders, port, m_settings, m_systems, version);
    auto systems = std::make_shared<SystemsHandler>(m_systems);
    auto orders = std::make_shared<OrdersHandler>(m_orders, m_systems, m_images, m_intake, m_stateMachine);
    using Member = QCoro::Task<ApiReply> (OrdersHandler::*)(ApiRequest, QStringList);
    // Wraps an OrdersHandler method as a RouteHandler. Each wrapper copies the shared pointer, so
    // the object lives as long as the route table.
    auto order = [orders](Member member) -> RouteHandler {
        return [orders, member](ApiRequest request, QStringList params) {
            return (orders.get()->*member)(std::move(request), std::move(params));
        };
    };

    ApiRouter &router = pipeline->router;
    // This path, "/status" and "/api/v1/health" are the ones ApiKeyMiddleware::isPublic names;
    // renaming one here without changing that list puts it behind the key check.
    router.add(QStringLiteral("GET"), QStringLiteral("/"),
               [status](ApiRequest request, QStringList) { return status->statusPage(std::move(request)); });
    router.add(QStringLiteral("GET"), QStringLiteral("/status"),
               [status](ApiRequest request, QStringList) { return status->statusPage(std::move(request)); });
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/health"), healthHandler(version));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/systems"),
               [systems](ApiRequest request, QStringList) { return systems->getActiveSystems(std::move(request)); });
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/orders"), order(&OrdersHandler::createOrder));
    // Order matters among patterns with equally many segments: a GET route "/api/v1/orders/<uuid>"
    // would have to come after this line, or it would take "ready" as its uuid.
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/ready"), order(&OrdersHandler::getReadyOrders));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/info"), order(&OrdersHandler::getInfo));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/mmos"), order(&OrdersHandler::getMmos));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/images/<mmoUuid>"),
               order(&OrdersHandler::getImage));
    router.add(QStringLiteral("GET"), QStringLiteral("/api/v1/orders/<uuid>/images"), order(&OrdersHandler::getImages));
    router.add(QStringLiteral("POST"), QStringLiteral("/api/v1/orders/<uuid>/ack"), order(&OrdersHandler::ackOrder));
    return pipeline;
}

bool ApiServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Everything the answer needs is copied now: the request object is reused for the
    // connection's next request.
    ApiRequest copy = ApiRequest::from(request, socket);
    DeferredResponder responder(makeResponder(request, socket), socket, &m_encoders);
    if (!m_pipeline) {
        responder.send(unavailable());
        return true;
    }
    // Registered before _serve starts, because the coroutine runs at once and may reach take(id)
    // before this function continues.
    const quint64 id = m_requests->add(std::move(responder));
    _serve(std::move(copy), m_requests, id, m_pipeline);
    // True marks the request as handled, so the 404 for an unknown path comes from _serve and not
    // from missingHandler.
    return true;
}

void ApiServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    DeferredResponder responder(makeResponder(request, socket), socket, &m_encoders);
    responder.send(ApiRouter::notFound());
}

// Static, with its arguments held by value, since the coroutine can go on after handleRequest
// returns and may outlast the server. The caller drops the Task, so a handler's failure has to be
// dealt with in here.
QCoro::Task<> ApiServer::_serve(ApiRequest request, std::shared_ptr<RequestsInProgress> requests, quint64 id,
                                std::shared_ptr<const Pipeline> pipeline)
{
    QElapsedTimer elapsed;
    elapsed.start();
    ApiReply reply;
    try {
        std::optional<ApiReply> rejection = co_await pipeline->hostCheck->check(request);
        if (!rejection)
            rejection = co_await pipeline->keyCheck->check(request);
        if (rejection) {
            reply = std::move(*rejection);
        } else if (auto route = pipeline->router.match(request.method, request.path)) {
            // Passes a copy of request, because the log lines below still need its method and
            // path. route stays in the coroutine frame, which keeps the handler alive across the
            // await.
            reply = co_await route->handler(request, route->params);
        } else {
            reply = ApiRouter::notFound();
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        LogService::e(QStringLiteral("ApiServer: ") + request.method + QLatin1Char(' ') + request.path
                          + QStringLiteral(" failed"),
                      describeException(failure));
        reply = ApiReply::text(500, QByteArrayLiteral("Internal Server Error"));
    }
    // Until this point the request counts as in progress. An empty result means that
    // answerUnfinished has already replied.
    std::optional<DeferredResponder> responder = requests->take(id);
    // False in two cases that unsent tells apart: no responder left, or a send that failed. The
    // log shows the status made here either way, such as "GET /status 200 3 ms", with the reason
    // added when it was not sent.
    const bool sent = responder && responder->send(reply);
    const QString unsent = responder ? QStringLiteral(" (client gone, not sent)")
                                     : QStringLiteral(" (answered 503 at the stop, not sent)");
    // Concatenated rather than arg()-chained: a path may itself contain "%1".
    LogService::console(request.method + QLatin1Char(' ') + request.path + QLatin1Char(' ') + QString::number(reply.status)
                  + QLatin1Char(' ') + QString::number(elapsed.elapsed()) + QStringLiteral(" ms")
                  + (sent ? QString() : unsent));
}
