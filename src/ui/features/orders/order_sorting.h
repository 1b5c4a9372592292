#pragma once

#include "domain/entities/patient.h"

#include <QList>

/// The order of the orders list: orders still in progress before finished ones, and within
/// each group the newest first. An order without creation time counts as created at the
/// start of 1970, so it sinks to the end of its group.
class OrderSorting
{
public:
    OrderSorting() = delete;

    /// Whether the order's state reads as MMOEXPORT_DELETE or DONE; an unreadable state
    /// text is not done.
    static bool isDone(const Patient &order);
    /// The orders in list order; equal orders keep their delivered order.
    static QList<Patient> sorted(QList<Patient> orders);
};
