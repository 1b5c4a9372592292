#pragma once

#include <QByteArray>
#include <QModelIndex>
#include <QString>
#include <QStringList>

/// What one order card shows, as a list model of orders gives it through its roles. The
/// delegate, the list view and the card's layout read a row only through these roles, so
/// they work over any model that answers them.
struct OrderCard
{
    /// The roles a model of orders answers, besides the display and accessible text.
    enum Role {
        SelectedRole = Qt::UserRole + 1, ///< bool
        KeyRole,                         ///< QString: the order's pkUuid
        NameRole,                        ///< QString: "Nachname, Vorname"
        IdentifiersRole,                 ///< QString: " – PatID: …" and the birthday
        InitialsRole,                    ///< QString
        MetaItemsRole,                   ///< QStringList: the items of the meta line
        ErrorTextRole,                   ///< QString: the stored error text, empty without error
        StepRole,                        ///< int: the current step (WorkflowSteps::currentIndex)
        SystemReachableRole,             ///< bool: whether the order's imaging system can be reached
        AcknowledgedRole,                ///< bool: the PVS has taken the images over
        PortraitRole,                    ///< QByteArray: the encoded portrait, empty without one
        CreatedAtRole,                   ///< QStringList: the two lines of the creation badge, or none
    };

    /// The card of the row `index`; an invalid index gives an empty card.
    static OrderCard of(const QModelIndex &index);
    /// As `of`, with only the parts the card's layout depends on (key, meta items, error
    /// text, acknowledged): a list asks the size of every row when it lays out.
    static OrderCard shapeOf(const QModelIndex &index);

    bool hasError() const { return !errorText.isEmpty(); }
    /// The step that pulses, or -1: none while the system cannot be reached, since nothing
    /// moves then, and none with an error.
    int pulsingStep() const;

    QString key;
    QString name;
    QString identifiers;
    QString initials;
    QStringList metaItems;
    QString errorText;
    int step = -1;
    bool systemReachable = true;
    bool acknowledged = false;
    bool selected = false;
    QByteArray portrait;
    QStringList createdAt;
};
