#pragma once

#include "domain/entities/mmo.h"
#include "domain/entities/partial_mmo.h"
#include "domain/entities/patient_state.h"
#include "domain/repositories/new_patient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

/// The image rows of the orders. Failing statements are thrown as DatabaseError.
class IMmoRepository
{
public:
    virtual ~IMmoRepository() = default;

    /// Inserts the image row under a fresh UUID v4 key (any key in `mmo` is replaced);
    /// `patientUuid` must be given. Returns the new key.
    virtual QCoro::Task<QString> create(PartialMmo mmo) = 0;
    /// Stores the image row under its own key `mmo.pkUuid` (and `patientUuid` given) and, with
    /// `newOrder`, first that order under the key `mmo.patientUuid` in state MMOEXPORT_READY:
    /// both or nothing. When an image row with the key exists already, nothing is written
    /// and the key of that row's order is returned; none means the rows were stored now.
    /// Storing the same image twice thus leaves one row (and at most one new order).
    virtual QCoro::Task<std::optional<QString>> createOnce(PartialMmo mmo, std::optional<NewPatient> newOrder) = 0;
    virtual QCoro::Task<QList<Mmo>> getByPatient(QString patientUuid) = 0;
    virtual QCoro::Task<> deleteByPatient(QString patientUuid) = 0;
    /// The image rows of every order in the state, in one read.
    virtual QCoro::Task<QList<Mmo>> getByPatientState(PatientState state) = 0;
    /// The image rows of every order created at `cutoff` or earlier, in one read.
    virtual QCoro::Task<QList<Mmo>> getByPatientCreatedUntil(QDateTime cutoff) = 0;
    /// Sets the exported file's path (NULL clears it).
    virtual QCoro::Task<> updateImagePath(QString uuid, std::optional<QString> path) = 0;
    /// Notes that the bytes of these images were handed to the PVS now.
    virtual QCoro::Task<> markServed(QStringList uuids) = 0;
    /// Moves the order's stored images (those with a file) that were never handed to the PVS
    /// to a new order for the same patient in state MMOEXPORT_READY, both in one step.
    /// Returns the new order's key, or none when there was no such image (then nothing is
    /// written).
    virtual QCoro::Task<std::optional<QString>> moveUnservedToNewOrder(QString patientUuid) = 0;
};
