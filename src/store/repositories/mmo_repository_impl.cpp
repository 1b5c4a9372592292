/*
 * Translates image operations into MmoDao calls, adding what the DAO expects from its caller:
 * keys, state texts and the current time. Most methods return the DAO's task directly or through a
 * small adapter, so the result or failure reaches whoever awaits it.
 */
#include "store/repositories/mmo_repository_impl.h"

#include "store/repositories/repository_tasks.h"

#include "store/database/daos/mmo_dao.h"
#include "store/repositories/patient_repository_impl.h"

MmoRepositoryImpl::MmoRepositoryImpl(MmoDao *dao)
    : m_dao(dao)
{
}

QCoro::Task<QString> MmoRepositoryImpl::create(PartialMmo mmo)
{
    const QString key = repository_tasks::newKey();
    // Replaces any key the caller had filled in; the same key is returned once the insert has
    // succeeded.
    mmo.pkUuid = key;
    return repository_tasks::insertAndReturnKey(m_dao->insertMmo(std::move(mmo)), key);
}

// Unlike create(), this sets no key on the image row. The order row is built only when newOrder is
// given and goes to the DAO together with the image, in one call.
QCoro::Task<std::optional<QString>> MmoRepositoryImpl::createOnce(PartialMmo mmo, std::optional<NewPatient> newOrder)
{
    std::optional<PartialPatient> order;
    if (newOrder) {
        // Read before mmo is moved away below. The new order takes the key the image already
        // refers to, so the two rows match; without one the key is an empty string.
        const std::optional<QString> orderKey = mmo.patientUuid.value();
        order = PatientRepositoryImpl::newRow(std::move(*newOrder), orderKey.value_or(QString()),
                                              PatientState::mmoexportReady);
    }
    return m_dao->insertMmoOnce(std::move(mmo), std::move(order));
}

QCoro::Task<QList<Mmo>> MmoRepositoryImpl::getByPatient(QString patientUuid)
{
    return m_dao->getByPatient(std::move(patientUuid));
}

QCoro::Task<> MmoRepositoryImpl::deleteByPatient(QString patientUuid)
{
    return repository_tasks::discardCount(m_dao->deleteByPatient(std::move(patientUuid)));
}

QCoro::Task<QList<Mmo>> MmoRepositoryImpl::getByPatientState(PatientState state)
{
    return m_dao->getByPatientState(toSqlValue(state));
}

QCoro::Task<QList<Mmo>> MmoRepositoryImpl::getByPatientCreatedUntil(QDateTime cutoff)
{
    return m_dao->getByPatientCreatedUntil(std::move(cutoff));
}

QCoro::Task<> MmoRepositoryImpl::markServed(QStringList uuids)
{
    return repository_tasks::discardCount(m_dao->markServed(std::move(uuids), QDateTime::currentDateTime()));
}

QCoro::Task<std::optional<QString>> MmoRepositoryImpl::moveUnservedToNewOrder(QString patientUuid)
{
    // Made before it is known whether anything will move, since the DAO needs it for the copy.
    // With 3 images moved the caller gets this key; with 0 it is dropped and the caller gets
    // nullopt.
    const QString key = repository_tasks::newKey();
    // After this await only locals are used, so resuming does not touch the repository object.
    const int moved = co_await m_dao->moveUnservedToCopy(std::move(patientUuid), key,
                                                         toSqlValue(PatientState::mmoexportReady),
                                                         QDateTime::currentDateTime());
    co_return moved > 0 ? std::optional<QString>(key) : std::nullopt;
}

QCoro::Task<> MmoRepositoryImpl::updateImagePath(QString uuid, std::optional<QString> path)
{
    return repository_tasks::discardCount(m_dao->updateImagePath(std::move(uuid), std::move(path)));
}
