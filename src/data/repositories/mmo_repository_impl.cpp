/*
 * Passes image row operations on to the DAO and adapts its results: create returns a generated key
 * in place of the row id, and the two changing calls drop the row count.
 */
#include "data/repositories/mmo_repository_impl.h"

#include "data/database/daos/mmo_dao.h"

#include <QUuid>

namespace {

// The task is taken by value so that it lives in this coroutine's frame until it completes.
QCoro::Task<> discardCount(QCoro::Task<int> count)
{
    co_await std::move(count);
}

QCoro::Task<QString> insertAndReturnKey(QCoro::Task<qint64> insert, QString key)
{
    co_await std::move(insert);
    co_return key;
}

} // namespace

MmoRepositoryImpl::MmoRepositoryImpl(MmoDao *dao)
    : m_dao(dao)
{
}

QCoro::Task<QString> MmoRepositoryImpl::create(PartialMmo mmo)
{
    // Replaces a key the caller may have set in pkUuid.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    mmo.pkUuid = key;
    return insertAndReturnKey(m_dao->insertMmo(std::move(mmo)), key);
}

QCoro::Task<QList<Mmo>> MmoRepositoryImpl::getByPatient(QString patientUuid)
{
    return m_dao->getByPatient(std::move(patientUuid));
}

QCoro::Task<> MmoRepositoryImpl::deleteByPatient(QString patientUuid)
{
    return discardCount(m_dao->deleteByPatient(std::move(patientUuid)));
}

QCoro::Task<> MmoRepositoryImpl::updateImagePath(QString uuid, std::optional<QString> path)
{
    return discardCount(m_dao->updateImagePath(std::move(uuid), std::move(path)));
}
