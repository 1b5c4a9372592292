#pragma once

#include "domain/entities/patient.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

/// What "Löschen" does with a selection: every selected order goes, the displayed ones in
/// display order first, then those the filter hides; after one confirmation.
class DeletePlan
{
public:
    /// `selectedDisplayed`: the selected displayed orders in display order; `selected`: the
    /// keys of every selected order, shown or not.
    DeletePlan(const QList<Patient> &selectedDisplayed, const QSet<QString> &selected);

    const QStringList &keys() const { return m_keys; }
    bool isEmpty() const { return m_keys.isEmpty(); }

    /// "Auftrag von Hofmann, Elias unwiderruflich löschen?" for one order on screen, else
    /// "N Auftrag/Aufträge unwiderruflich löschen?".
    QString confirmText() const;

    static QString title();
    static QString cancelLabel();
    static QString confirmLabel();

private:
    QStringList m_keys;
    /// The name of the one order to delete, when it is on screen.
    QString m_onlyName;
};
