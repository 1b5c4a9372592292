#pragma once

#include "api/api_reply.h"
#include "api/api_request.h"
#include "foundation/errors/result.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class IMmoRepository;
class IPatientRepository;
class ISystemRepository;
class OrderIntake;
class PatientStateMachine;
struct Mmo;

/// The order routes: submission (with the first imaging-system exchange inside the
/// request where the interface calls for it, through OrderIntake), the ready list, details, image list, image
/// downloads and the acknowledgement. Keeps no state between requests.
class OrdersHandler
{
public:
    OrdersHandler(IPatientRepository *orders, ISystemRepository *systems, IMmoRepository *images, OrderIntake *intake,
                  PatientStateMachine *stateMachine);

    /// POST /api/v1/orders: the body read into an order for OrderIntake, its outcome written
    /// as the answer. Wrongly typed values throw (the generic 500).
    QCoro::Task<ApiReply> createOrder(ApiRequest request, QStringList params);
    /// GET /api/v1/orders/ready
    QCoro::Task<ApiReply> getReadyOrders(ApiRequest request, QStringList params);
    /// GET /api/v1/orders/<uuid>/info
    QCoro::Task<ApiReply> getInfo(ApiRequest request, QStringList params);
    /// GET /api/v1/orders/<uuid>/mmos
    QCoro::Task<ApiReply> getMmos(ApiRequest request, QStringList params);
    /// GET /api/v1/orders/<uuid>/images
    QCoro::Task<ApiReply> getImages(ApiRequest request, QStringList params);
    /// GET /api/v1/orders/<uuid>/images/<mmoUuid>
    QCoro::Task<ApiReply> getImage(ApiRequest request, QStringList params);
    /// POST /api/v1/orders/<uuid>/ack
    QCoro::Task<ApiReply> ackOrder(ApiRequest request, QStringList params);

private:
    QCoro::Task<> _keepUndownloadedImages(QString orderUuid);
    static ApiReply _error(int status, const QString &text);
    /// The image object as parts of a streamed body, the file sent as Base64; throws when
    /// the file cannot be read.
    static Result<QList<ApiReply::Part>> _imageParts(const Mmo &mmo);
    static ApiReply _unreadableImage(const AppError &error);

    IPatientRepository *m_orders;
    ISystemRepository *m_systems;
    IMmoRepository *m_images;
    OrderIntake *m_intake;
    PatientStateMachine *m_stateMachine;
};
