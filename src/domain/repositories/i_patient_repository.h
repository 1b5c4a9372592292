#pragma once

#include "domain/entities/patient.h"
#include "domain/entities/patient_state.h"
#include "domain/repositories/new_patient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// The orders. Every operation is one statement; a failing statement is thrown as a
/// DatabaseError (data/database/database_error.h). Nothing matching is not a failure.
class IPatientRepository
{
public:
    virtual ~IPatientRepository() = default;

    /// Stores a new order in state PATDATIMPORT with a fresh UUID v4 key and the current
    /// time as creation time; returns the key. Fails (storing nothing) for an unknown bvs.
    virtual QCoro::Task<QString> create(NewPatient order) = 0;
    virtual QCoro::Task<std::optional<Patient>> getByUuid(QString uuid) = 0;
    virtual QCoro::Task<QList<Patient>> getByState(PatientState state) = 0;
    /// As getByState, with every portrait left out (none): for summaries and counts.
    virtual QCoro::Task<QList<Patient>> getByStateWithoutPortrait(PatientState state) = 0;
    /// The keys of the orders in the state, in no particular order.
    virtual QCoro::Task<QStringList> getKeysByState(PatientState state) = 0;
    /// Sets the state and clears the error text to "".
    virtual QCoro::Task<> updateState(QString uuid, PatientState state) = 0;
    /// Sets the error text (NULL clears it); nothing else changes.
    virtual QCoro::Task<> setError(QString uuid, std::optional<QString> text) = 0;
    /// Marks the order hidden.
    virtual QCoro::Task<> updateHidden(QString uuid) = 0;
    virtual QCoro::Task<> updateBvs(QString uuid, QString bvs) = 0;
    /// Deletes the order; its image rows go with it.
    virtual QCoro::Task<> remove(QString uuid) = 0;
    /// Deletes every order of the system; returns the number of deleted orders.
    virtual QCoro::Task<int> deleteByBvs(QString bvs) = 0;
    /// Deletes every order in the state with its image rows; returns the number of orders.
    virtual QCoro::Task<int> deleteByState(PatientState state) = 0;
    /// Deletes every order created at `cutoff` or earlier with its image rows (orders without
    /// a creation time stay); returns the number of orders.
    virtual QCoro::Task<int> deleteCreatedUntil(QDateTime cutoff) = 0;
};
