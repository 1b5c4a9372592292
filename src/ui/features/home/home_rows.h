#pragma once

#include "workflow/reachability.h"

#include <QString>

#include <optional>

class QWidget;
struct Patient;
struct System;

/// The rows of the dashboard's cards; each names what it shows for assistive technology.
class HomeRows
{
public:
    /// "Lastname, Firstname" above "bvs · patid", the state badge at the right.
    static QWidget *order(const Patient &order, QWidget *parent);
    /// An icon, the name above "bvs · interface" and, once checked, whether it can be reached.
    static QWidget *system(const System &system, const std::optional<Reachability> &reachability, QWidget *parent);
    /// An error icon, the name above the staff sentence for the error and the stored error
    /// text in smaller type (at most two lines each); the stored text is also the tool tip.
    static QWidget *error(const Patient &order, QWidget *parent);

    static QString patientName(const Patient &order);
};
