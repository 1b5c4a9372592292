#pragma once

#include "core/errors/result.h"
#include "domain/repositories/new_patient.h"

#include <QByteArray>

/// The body of an order submission (POST /api/v1/orders) read into a new order. Every value
/// is checked before anything is stored.
class OrderSubmission
{
public:
    OrderSubmission() = delete;

    /// The order the JSON body describes. Err, with the text of the 400 answer, when the
    /// body is not a JSON object, lacks one of bvs, patid, lastname and firstname (null
    /// counts as absent) or holds a control character in one of its text fields. A value of
    /// the wrong type, or a portrait that is not Base64, throws an AppError (the generic 500).
    static Result<NewPatient> read(const QByteArray &body);
};
