#pragma once

#include "domain/entities/patient.h"
#include "domain/entities/system.h"

#include <QList>
#include <QSet>
#include <QString>

/// Which of the orders screen's actions a selection allows, and what the image fetch takes.
/// `selected` is always the selected orders that are displayed (the system filter applied),
/// in display order.
class OrderActions
{
public:
    OrderActions() = delete;

    /// A system without interface text counts as VDDS; the comparison ignores case.
    static bool isVdds(const System &system);
    static bool isSidexis(const System &system);
    /// The BVS ids of the VDDS systems.
    static QSet<QString> vddsSystems(const QList<System> &systems);
    /// Whether the order waits for its patient data to be sent or its images to be fetched
    /// (PATDATIMPORT or MMOINFEXPORT).
    static bool isWaiting(const Patient &order);

    /// "Senden an BVS": at least one selected order waits.
    static bool canSend(const QList<Patient> &selected);
    /// "Bilder holen": at least one selected order of a VDDS system waits.
    static bool canFetch(const QList<Patient> &selected, const QSet<QString> &vddsSystems);
    /// "Löschen": anything is selected, displayed or not.
    static bool canDelete(const QSet<QString> &selection);

    /// The orders whose image information "Bilder holen" fetches, in display order.
    static QList<Patient> fetchPlan(const QList<Patient> &selected, const QSet<QString> &vddsSystems);
};
