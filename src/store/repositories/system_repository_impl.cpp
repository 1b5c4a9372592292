/*
 * Hands each call for imaging systems to SystemDao and returns its task, so failures surface where
 * the task is awaited.
 */
#include "store/repositories/system_repository_impl.h"

#include "store/repositories/repository_tasks.h"

#include "store/database/daos/system_dao.h"

SystemRepositoryImpl::SystemRepositoryImpl(SystemDao *dao)
    : m_dao(dao)
{
}

QCoro::Task<QList<System>> SystemRepositoryImpl::getAll()
{
    return m_dao->getAll();
}

QCoro::Task<std::optional<System>> SystemRepositoryImpl::getByBvs(QString bvs)
{
    return m_dao->getByBvs(std::move(bvs));
}

QCoro::Task<QList<System>> SystemRepositoryImpl::getActive()
{
    return m_dao->getActive();
}

QCoro::Task<qint64> SystemRepositoryImpl::upsert(PartialSystem system)
{
    return m_dao->upsert(std::move(system));
}

QCoro::Task<> SystemRepositoryImpl::remove(QString uuid)
{
    // Fails while orders still refer to the system, if foreign keys are enforced, because
    // `patients` restricts the delete. A uuid that matches no row goes unreported.
    return repository_tasks::discardCount(m_dao->deleteByUuid(std::move(uuid)));
}
