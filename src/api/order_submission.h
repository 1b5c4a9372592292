#pragma once

#include "foundation/errors/app_error.h"
#include "domain/repositories/new_patient.h"

#include <QByteArray>

#include <span>
#include <variant>

/// The body of an order submission (POST /api/v1/orders) read into a new order. Every value
/// is checked before anything is stored.
class OrderSubmission
{
public:
    OrderSubmission() = delete;

    /// The longest text a field may hold, in UTF-16 code units.
    struct FieldLimit
    {
        const char *field;
        qsizetype maximumLength;
    };

    /// The largest `makemmos` taken; the instruction numbers imaging systems know are small.
    static constexpr int MaximumMakemmos = 99;

    /// A body that is not taken, and why.
    struct Refusal
    {
        /// A value of the wrong type (also a fractional `makemmos`) or a portrait that is not
        /// Base64: answered as any request that fails (the generic 500), `error` is for the log.
        /// Otherwise `error` is the text of the 400 answer.
        bool malformed = false;
        AppError error;
    };
    using Reading = std::variant<NewPatient, Refusal>;

    /// The order the JSON body describes. Refused with the text of a 400 answer when the body
    /// is not a JSON object, lacks one of bvs, patid, lastname and firstname (null counts as
    /// absent), holds a text longer than its field's limit or a control character (also a
    /// bidirectional override or a line or paragraph separator) in one of its text fields, a
    /// birthday or date of eight characters that names no day, or a `makemmos` outside 0 to
    /// `MaximumMakemmos`; refused as malformed for a value of the wrong type. Of several faults
    /// the one found first is given: the required fields are read and checked first, each
    /// optional field's type as it is read.
    static Reading read(const QByteArray &body);

    /// The length limit of each text field but the portrait, whose size only the body's
    /// limit bounds: a name or a note longer than anyone writes would only cost the window
    /// and the imaging systems.
    static std::span<const FieldLimit> fieldLimits();
};
