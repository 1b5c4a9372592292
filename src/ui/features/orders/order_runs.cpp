#include "ui/features/orders/order_runs.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/image_store.h"
#include "workflow/patient_state_machine.h"
#include "peers/sidexis/sidexis_service.h"
#include "peers/vdds/vdds_service.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "domain/services/i_stage_processor.h"
#include "ui/features/orders/order_actions.h"

QString OrderRuns::notConfigured(const QString &bvs)
{
    return QStringLiteral("BVS ") + bvs + QStringLiteral(" nicht konfiguriert");
}

QCoro::Task<bool> OrderRuns::send(Services services, QList<Patient> orders, Proceed proceed)
{
    for (const Patient &order : orders) {
        if (!proceed())
            co_return false;
        auto step = _sendOne(services, order);
        co_await std::move(step);
    }
    co_return true;
}

QCoro::Task<bool> OrderRuns::fetch(Services services, QList<Patient> orders, Proceed proceed)
{
    for (const Patient &order : orders) {
        if (!proceed())
            co_return false;
        auto step = _fetchOne(services, order);
        co_await std::move(step);
    }
    co_return true;
}

QCoro::Task<bool> OrderRuns::remove(Services services, QStringList keys)
{
    for (const QString &key : keys) {
        auto step = _removeOne(services, key);
        co_await std::move(step);
    }
    co_return true;
}

QCoro::Task<> OrderRuns::_sendOne(Services services, Patient order)
{
    std::optional<QString> failure;
    try {
        auto lookup = services.systems->getByBvs(order.bvs);
        const std::optional<System> system = co_await std::move(lookup);
        if (!system) {
            failure = notConfigured(order.bvs);
        } else if (OrderActions::isSidexis(*system)) {
            auto sending = services.sidexis->sendPatientData(order, *system);
            const Result<void> sent = co_await std::move(sending);
            if (sent.isErr())
                failure = sent.error().toString();
        } else {
            auto exchange = services.vdds->runPatdatimport(order, *system, services.exchangeDirectory());
            const auto handedOver = co_await std::move(exchange);
            if (handedOver.isErr()) {
                failure = handedOver.error().toString();
            } else {
                auto transition = services.stateMachine->transitionTo(order.pkUuid, PatientState::mmoinfexport);
                (void)co_await std::move(transition);
            }
        }
    } catch (...) {
        // Only the store can fail here; the exchanges return their failures.
        failure = describeException(std::current_exception());
        LogService::e(QStringLiteral("Sending order ") + order.pkUuid + QStringLiteral(" failed"), *failure);
    }
    if (failure) {
        auto recording = services.stateMachine->setError(order, *failure);
        co_await std::move(recording);
    }
}

QCoro::Task<> OrderRuns::_fetchOne(Services services, Patient order)
{
    std::optional<QString> failure;
    try {
        auto processing = services.imageInformation->process(order);
        co_await std::move(processing);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (failure) {
        auto recording = services.stateMachine->setError(order, *failure);
        co_await std::move(recording);
    }
}

QCoro::Task<> OrderRuns::_removeOne(Services services, QString key)
{
    try {
        // The image rows go with the order (cascade): read their files first, delete them
        // once the order is gone, so no X-ray stays on disk without an order.
        auto reading = services.images->getByPatient(key);
        const QList<Mmo> images = co_await std::move(reading);
        auto removing = services.patients->remove(key);
        co_await std::move(removing);
        auto deleting =
            services.io.run(QStringLiteral("delete image files"), [images] { return ImageStore::deleteFiles(images); });
        const ImageStore::Deletion deletion = co_await std::move(deleting);
        for (const QString &path : deletion.failed)
            LogService::w(QStringLiteral("Cannot delete image file of deleted order ") + key + QStringLiteral(": ")
                          + path);
    } catch (...) {
        LogService::e(QStringLiteral("Deleting order ") + key + QStringLiteral(" failed"),
                      describeException(std::current_exception()));
    }
}
