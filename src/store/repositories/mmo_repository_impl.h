/*
 * Declares the image repository that callers reach through IMmoRepository. It keeps no state
 * besides the DAO pointer, so results are not cached.
 */
#pragma once

#include "domain/repositories/i_mmo_repository.h"

class MmoDao;

/// IMmoRepository over MmoDao: gives every new image row a fresh key.
class MmoRepositoryImpl : public IMmoRepository
{
public:
    explicit MmoRepositoryImpl(MmoDao *dao);

    QCoro::Task<QString> create(PartialMmo mmo) override;
    // The result is optional, unlike that of create(): the DAO decides whether a key comes back.
    QCoro::Task<std::optional<QString>> createOnce(PartialMmo mmo, std::optional<NewPatient> newOrder) override;
    QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid) override;
    QCoro::Task<> deleteByPatient(QString patientUuid) override;
    QCoro::Task<QList<Mmo>> getByPatientState(PatientState state) override;
    QCoro::Task<QList<Mmo>> getByPatientCreatedUntil(QDateTime cutoff) override;
    QCoro::Task<> updateImagePath(QString uuid, std::optional<QString> path) override;
    QCoro::Task<> markServed(QStringList uuids) override;
    // Returns the key of the new order, or nullopt when no image was moved.
    QCoro::Task<std::optional<QString>> moveUnservedToNewOrder(QString patientUuid) override;

private:
    // Not owned: it must be valid whenever a method is called.
    MmoDao *m_dao;
};
