/*
 * Declares the order repository that callers reach through IPatientRepository. Callers deal in
 * PatientState values and never choose the key of an order made by create(); the static newRow()
 * is public so that MmoRepositoryImpl can build the same kind of row.
 */
#pragma once

#include "domain/entities/partial_patient.h"
#include "domain/repositories/i_patient_repository.h"

class PatientDao;

/// IPatientRepository over PatientDao: generates keys and converts states to their texts.
class PatientRepositoryImpl : public IPatientRepository
{
public:
    explicit PatientRepositoryImpl(PatientDao *dao);

    // Yields the generated key, which is the handle for the later calls that take a uuid.
    QCoro::Task<QString> create(NewPatient order) override;
    QCoro::Task<std::optional<Patient>> getByUuid(QString uuid) override;
    QCoro::Task<QList<Patient>> getByState(PatientState state) override;
    // A separate query from getByState(), for callers that can do without the portrait blob.
    QCoro::Task<QList<Patient>> getByStateWithoutPortrait(PatientState state) override;
    QCoro::Task<QStringList> getKeysByState(PatientState state) override;
    QCoro::Task<> updateState(QString uuid, PatientState state) override;
    QCoro::Task<> setError(QString uuid, std::optional<QString> text) override;
    QCoro::Task<> updateHidden(QString uuid) override;
    QCoro::Task<> updateBvs(QString uuid, QString bvs) override;
    QCoro::Task<> remove(QString uuid) override;
    QCoro::Task<int> deleteByBvs(QString bvs) override;
    QCoro::Task<int> deleteByState(PatientState state) override;
    QCoro::Task<int> deleteCreatedUntil(QDateTime cutoff) override;

    /// The row `create` stores for `order`, under `key` and in `state`, created now.
    static PartialPatient newRow(NewPatient order, QString key, PatientState state);

private:
    // Not owned: it must be valid whenever a method is called.
    PatientDao *m_dao;
};
