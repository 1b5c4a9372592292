/*
 * Declares the repository for imaging systems that callers reach through ISystemRepository; it
 * keeps no state besides the DAO pointer.
 */
#pragma once

#include "domain/repositories/i_system_repository.h"

class SystemDao;

/// ISystemRepository over SystemDao.
class SystemRepositoryImpl : public ISystemRepository
{
public:
    explicit SystemRepositoryImpl(SystemDao *dao);

    QCoro::Task<QList<System>> getAll() override;
    QCoro::Task<std::optional<System>> getByBvs(QString bvs) override;
    QCoro::Task<QList<System>> getActive() override;
    QCoro::Task<qint64> upsert(PartialSystem system) override;
    QCoro::Task<> remove(QString uuid) override;

private:
    // Not owned: it must be valid whenever a method is called.
    SystemDao *m_dao;
};
