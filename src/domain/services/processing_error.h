#pragma once

#include <QMetaType>
#include <QString>

/// Published by the processing loop when a stage processor failed for an order.
struct ProcessingError
{
    /// The order's first name, one blank and its last name.
    QString patientName;
    /// The first line of the failure's text.
    QString message;
    /// The order's key.
    QString orderKey = {};

    friend bool operator==(const ProcessingError &, const ProcessingError &) = default;
};

Q_DECLARE_METATYPE(ProcessingError)
