/*
 * Answers the order requests of the REST API by turning repository and intake results into JSON
 * replies. Handlers that take an order uuid look the order up first and answer 404 when it is not
 * found. Downloads and acknowledgement work together through the images' served marks: a download
 * marks what it put into its reply, and the acknowledgement deletes files of marked images only,
 * while unmarked ones are moved to a new order. Image replies name files by path and size instead
 * of holding their content.
 */
#include "api/orders_handler.h"

#include "foundation/errors/app_error.h"
#include "workflow/image_store.h"
#include "foundation/log/log_service.h"
#include "workflow/order_advance.h"
#include "workflow/order_intake.h"
#include "foundation/utils/vdds_date_utils.h"
#include "api/order_submission.h"
#include "api/ordered_json.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <variant>

namespace {

// This and the two helpers below turn an absent value into JSON null, so the key stays in the
// answer and a client sees the same set of keys for each row.
QJsonValue optionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalInteger(const std::optional<int> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalVddsDate(const std::optional<QDateTime> &value)
{
    return value ? QJsonValue(VddsDateUtils::format(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

OrdersHandler::OrdersHandler(IPatientRepository *orders, ISystemRepository *systems, IMmoRepository *images,
                             OrderIntake *intake, PatientStateMachine *stateMachine)
    : m_orders(orders)
    , m_systems(systems)
    , m_images(images)
    , m_intake(intake)
    , m_stateMachine(stateMachine)
{
}

ApiReply OrdersHandler::_error(int status, const QString &text)
{
    // The text goes through the JSON encoder, so quotes in a uuid or system key taken from the
    // request arrive escaped and cannot break the answer.
    return ApiReply::json(status, OrderedJson::object().insert(QStringLiteral("error"), text).toJson());
}

QCoro::Task<ApiReply> OrdersHandler::createOrder(ApiRequest request, QStringList)
{
    OrderSubmission::Reading submission = OrderSubmission::read(request.body);
    // A refusal has two forms: a plain one is the client's to read and becomes a 400 with its
    // text, a malformed one shows its reason only in the log.
    if (const auto *refusal = std::get_if<OrderSubmission::Refusal>(&submission)) {
        if (!refusal->malformed)
            co_return _error(400, refusal->error.message());
        // As for any request that fails: logged, and the server's generic answer.
        LogService::e(QStringLiteral("ApiServer: ") + request.method + QLatin1Char(' ') + request.path
                          + QStringLiteral(" failed"),
                      refusal->error.toString());
        co_return ApiReply::text(500, QByteArrayLiteral("Internal Server Error"));
    }
    NewPatient order = std::get<NewPatient>(std::move(submission));
    // Copied before the order is moved into the intake below; the 404 text still needs it
    // afterwards.
    const QString bvs = order.bvs;

    const OrderIntake::Submission taken = co_await m_intake->submit(std::move(order));
    if (const auto *refusal = std::get_if<OrderIntake::Refusal>(&taken)) {
        // The first two cases answer with a text of their own; StoreFailed leaves the switch for
        // the generic 500 below it.
        switch (*refusal) {
        case OrderIntake::Refusal::UnknownSystem:
            co_return _error(404, QStringLiteral("BVS not configured: ") + bvs);
        case OrderIntake::Refusal::NotReadBack:
            co_return _error(500, QStringLiteral("Patient not found after create"));
        case OrderIntake::Refusal::StoreFailed:
            break;
        }
        // As for any request that fails: the server's generic answer.
        co_return ApiReply::text(500, QByteArrayLiteral("Internal Server Error"));
    }
    const OrderIntake::Stored &stored = std::get<OrderIntake::Stored>(taken);
    // The submission has a uuid even though its hand-over failed, so the 422 carries that uuid
    // beside the error and the client can still refer to the order.
    if (stored.handOver.isErr()) {
        co_return ApiReply::json(422, OrderedJson::object()
                                          .insert(QStringLiteral("uuid"), stored.uuid)
                                          .insert(QStringLiteral("error"), stored.handOver.error().toString())
                                          .toJson());
    }
    const OrderIntake::HandOver &handOver = stored.handOver.value();
    // insert() returns a reference to the temporary object, so the result is copied into a value
    // here. Held as a reference, it would dangle after this statement.
    OrderedJson answer = OrderedJson::object()
                             .insert(QStringLiteral("uuid"), stored.uuid)
                             .insert(QStringLiteral("state"), stateName(handOver.state));
    // The count is added for this one state only; in other states the key is missing, not null or
    // 0.
    if (handOver.state == PatientState::mmoinfexportReady)
        answer.insert(QStringLiteral("mmoCount"), handOver.imageCount);
    co_return ApiReply::json(201, answer.toJson());
}

QCoro::Task<ApiReply> OrdersHandler::getReadyOrders(ApiRequest, QStringList)
{
    const QStringList ready = co_await m_orders->getKeysByState(PatientState::mmoexportReady);
    // With no ready order the array stays empty and the client gets {"uuids":[]} with a 200, not a
    // 404.
    OrderedJson uuids = OrderedJson::array();
    for (const QString &uuid : ready)
        uuids.append(uuid);
    co_return ApiReply::json(200, OrderedJson::object().insert(QStringLiteral("uuids"), uuids).toJson());
}

QCoro::Task<ApiReply> OrdersHandler::getInfo(ApiRequest, QStringList params)
{
    // value(0) yields an empty string when the route gave no parameter, where indexing would be
    // out of range.
    const std::optional<Patient> order = co_await m_orders->getByUuid(params.value(0));
    if (!order)
        co_return _error(404, QStringLiteral("Order not found"));
    // The answer includes the system's name, so an order whose system is no longer found gets a
    // 404 of its own text, without partial details.
    const std::optional<System> system = co_await m_systems->getByBvs(order->bvs);
    if (!system)
        co_return _error(404, QStringLiteral("BVS not found"));
    co_return ApiReply::json(200, OrderedJson::object()
                                      .insert(QStringLiteral("uuid"), order->pkUuid)
                                      .insert(QStringLiteral("state"), order->state)
                                      .insert(QStringLiteral("errortext"), OrderedJson::orNull(order->errortext))
                                      .insert(QStringLiteral("bvs"), order->bvs)
                                      .insert(QStringLiteral("patid"), order->patid)
                                      .insert(QStringLiteral("lastname"), order->lastname)
                                      .insert(QStringLiteral("firstname"), order->firstname)
                                      .insert(QStringLiteral("birthday"), optionalVddsDate(order->birthday))
                                      .insert(QStringLiteral("client"), OrderedJson::orNull(order->client))
                                      .insert(QStringLiteral("bvsname"), system->name)
                                      .toJson());
}

QCoro::Task<ApiReply> OrdersHandler::getMmos(ApiRequest, QStringList params)
{
    const std::optional<Patient> order = co_await m_orders->getByUuid(params.value(0));
    if (!order)
        co_return _error(404, QStringLiteral("Order not found"));
    // The images are looked up by the order's uuid, not by the patid field.
    const QList<Mmo> mmos = co_await m_images->getByPatient(order->pkUuid);
    OrderedJson list = OrderedJson::array();
    for (const Mmo &mmo : mmos) {
        list.append(OrderedJson::object()
                        .insert(QStringLiteral("uuid"), mmo.pkUuid)
                        .insert(QStringLiteral("mmoid"), OrderedJson::orNull(mmo.mmoid))
                        .insert(QStringLiteral("datum"), optionalVddsDate(mmo.datum))
                        .insert(QStringLiteral("zeit"), OrderedJson::orNull(mmo.zeit))
                        .insert(QStringLiteral("ext"), OrderedJson::orNull(mmo.ext))
                        .insert(QStringLiteral("type"), OrderedJson::orNull(mmo.type))
                        .insert(QStringLiteral("typenr"), optionalInteger(mmo.typenr))
                        .insert(QStringLiteral("comment"), OrderedJson::orNull(mmo.comment))
                        .insert(QStringLiteral("teeth"), OrderedJson::orNull(mmo.teeth))
                        .insert(QStringLiteral("xraycomment"), OrderedJson::orNull(mmo.xraycomment))
                        .insert(QStringLiteral("xrayms"), optionalNumber(mmo.xrayms))
                        .insert(QStringLiteral("xraycurrent"), optionalNumber(mmo.xraycurrent))
                        .insert(QStringLiteral("xrayvoltage"), optionalNumber(mmo.xrayvoltage)));
    }
    co_return ApiReply::json(200, OrderedJson::object().insert(QStringLiteral("mmos"), list).toJson());
}

// Describes one image as three parts: JSON text up to the opening quote of data, the file, and the
// closing quote and brace. The caller must have checked that filePath is set, as it is
// dereferenced at once. The file is opened to find out now whether it can be read, while an error
// status can still be chosen, and to learn its size; its content is not read here.
Result<QList<ApiReply::Part>> OrdersHandler::_imageParts(const Mmo &mmo)
{
    QFile file(*mmo.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Err(AppError(QStringLiteral("Cannot read image file %1: %2").arg(*mmo.filePath, file.errorString())));
    QByteArray head = OrderedJson::object()
                          .insert(QStringLiteral("uuid"), mmo.pkUuid)
                          .insert(QStringLiteral("mmoid"), OrderedJson::orNull(mmo.mmoid))
                          .insert(QStringLiteral("ext"), OrderedJson::orNull(mmo.ext))
                          .toJson();
    // Drops the closing brace so that the data member can follow:
    // {"uuid":"u1","mmoid":null,"ext":"jpg"} loses its last character and goes on with ,"data":"
    // and then the file.
    head.chop(1);
    // Base64 text needs no JSON escaping, so the file goes between the quotes as is.
    return Ok(QList<ApiReply::Part>{
        {head + R"(,"data":")", {}, 0}, {{}, *mmo.filePath, file.size()}, {QByteArrayLiteral("\"}"), {}, 0}});
}

ApiReply OrdersHandler::_unreadableImage(const AppError &error)
{
    // The file is there but cannot be opened: a fault on this side, not in the request.
    LogService::e(QStringLiteral("OrdersHandler: an image could not be served"), error.toString());
    // The path and the system's message stay in the log; the client sees only the generic text.
    return ApiReply::text(500, QByteArrayLiteral("Internal Server Error"));
}

QCoro::Task<ApiReply> OrdersHandler::getImages(ApiRequest, QStringList params)
{
    const std::optional<Patient> order = co_await m_orders->getByUuid(params.value(0));
    if (!order)
        co_return _error(404, QStringLiteral("Order not found"));
    const QList<Mmo> mmos = co_await m_images->getByPatient(order->pkUuid);
    ApiReply reply = ApiReply::json(200, {});
    // The body is assembled from parts: this opening, then the images with commas between them,
    // then the closing bracket and brace. With no image to send, the result is {"images":[]}.
    reply.parts.append({QByteArrayLiteral("{\"images\":["), {}, 0});
    QStringList served;
    for (const Mmo &mmo : mmos) {
        // An image without a file yet, or whose file is gone, is skipped and stays out of the
        // served list, so this download does not mark it as given.
        if (!mmo.filePath || !QFileInfo(*mmo.filePath).isFile())
            continue;
        Result<QList<ApiReply::Part>> parts = _imageParts(mmo);
        // One unreadable file fails the whole answer. This returns before markServed, so the
        // images already collected are not marked by a request that delivered none of them.
        if (parts.isErr())
            co_return _unreadableImage(parts.error());
        // The comma depends on what was served, not on the loop position. If the first of three
        // images is skipped, the second gets no comma and the third gets one, so the array stays
        // valid.
        if (!served.isEmpty())
            reply.parts.append({QByteArrayLiteral(","), {}, 0});
        reply.parts.append(std::move(parts).value());
        served.append(mmo.pkUuid);
    }
    reply.parts.append({QByteArrayLiteral("]}"), {}, 0});
    // The acknowledgement deletes only what the PVS was given.
    if (!served.isEmpty())
        co_await m_images->markServed(served);
    // The marks are set before the reply is handed back for sending, so they record what was put
    // into an answer, not what the client has confirmed.
    co_return reply;
}

QCoro::Task<ApiReply> OrdersHandler::getImage(ApiRequest, QStringList params)
{
    const QString mmoUuid = params.value(1);
    const std::optional<Patient> order = co_await m_orders->getByUuid(params.value(0));
    if (!order)
        co_return _error(404, QStringLiteral("Order not found"));
    const QList<Mmo> mmos = co_await m_images->getByPatient(order->pkUuid);
    // Only this order's images are searched, so the uuid of an image that belongs to another order
    // gives a 404.
    const auto mmo = std::find_if(mmos.begin(), mmos.end(), [&mmoUuid](const Mmo &row) { return row.pkUuid == mmoUuid; });
    if (mmo == mmos.end())
        co_return _error(404, QStringLiteral("MMO not found: ") + mmoUuid);
    // No path means the image is still awaited, and 202 tells the client to ask again. A path
    // without a file behind it is a 404 instead.
    if (!mmo->filePath)
        co_return ApiReply::json(202, QByteArrayLiteral(R"({"status":"pending"})"));
    if (!QFileInfo(*mmo->filePath).isFile())
        co_return _error(404, QStringLiteral("Image file missing: ") + mmoUuid);
    Result<QList<ApiReply::Part>> parts = _imageParts(*mmo);
    if (parts.isErr())
        co_return _unreadableImage(parts.error());
    ApiReply reply = ApiReply::json(200, {});
    // The parts form one bare image object here, without the images array that the list download
    // puts around it.
    reply.parts = std::move(parts).value();
    // A named list: GCC 12 cannot keep an initializer list alive across a co_await.
    const QStringList served{mmo->pkUuid};
    co_await m_images->markServed(served);
    co_return reply;
}

// Takes the uuid by value because a coroutine keeps its own copy of such a parameter while
// suspended; a reference could outlive the caller's string. When no successor comes back, nothing
// is logged.
QCoro::Task<> OrdersHandler::_keepUndownloadedImages(QString orderUuid)
{
    const std::optional<QString> successor = co_await m_images->moveUnservedToNewOrder(orderUuid);
    if (successor) {
        LogService::i(QStringLiteral("OrdersHandler: images of order %1 that the PVS had not downloaded moved to "
                                     "new order %2")
                          .arg(orderUuid, *successor));
    }
}

// The order of steps matters: the state is advanced and the order hidden, then unserved images are
// moved away, and only then are the remaining rows read and their files deleted. Each co_await
// lets other work run, so an image may arrive between two steps; that is why the rows are read
// after the move and compared once more at the end.
QCoro::Task<ApiReply> OrdersHandler::ackOrder(ApiRequest, QStringList params)
{
    const std::optional<Patient> order = co_await m_orders->getByUuid(params.value(0));
    if (!order)
        co_return _error(404, QStringLiteral("Order not found"));
    co_await OrderAdvance::to(m_stateMachine, order->pkUuid, PatientState::mmoexportDelete,
                              QStringLiteral("acknowledged by the PVS"));
    co_await m_orders->updateHidden(order->pkUuid);
    // An image that arrived after the PVS last downloaded was never given to it: it goes to a
    // new order for the same patient, ready to be fetched, instead of being deleted with the rest.
    co_await _keepUndownloadedImages(order->pkUuid);
    // Only files the PVS was given are deleted; one that cannot be deleted is left behind and
    // the cleanup removes the order later. An image that came in while this ran is kept too.
    const QList<Mmo> rows = co_await m_images->getByPatient(order->pkUuid);
    // Filtering by servedAt again, even after the move, keeps a newly arrived image's file out of
    // the deletion.
    QList<Mmo> served;
    std::copy_if(rows.cbegin(), rows.cend(), std::back_inserter(served), [](const Mmo &row) { return row.servedAt; });
    ImageStore::deleteFiles(served);
    // Fewer served than read means an unserved image came in after the first move: with 5 rows and
    // 4 served, the move runs a second time. With equal counts it is skipped.
    if (served.size() < rows.size())
        co_await _keepUndownloadedImages(order->pkUuid);
    co_return ApiReply::json(200, QByteArrayLiteral(R"({"ok":true})"));
}
