#pragma once

#include "foundation/utils/search_text.h"
#include "domain/entities/patient.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

/// The displayed orders of the orders screen: each delivered list, sorted, with the system
/// filter and the search applied. A new delivery is applied as row insertions, removals,
/// moves and changes, so views keep their scroll position, hovered row and open menus; a new
/// filter, which starts the list at its top anyway, replaces the rows at once.
class PatientsListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PatientsListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    /// The display and accessible text say what the card shows in words; the roles of
    /// OrderCard give it part by part.
    QVariant data(const QModelIndex &index, int role) const override;

    /// Takes a delivered list (in any order): it is sorted and filtered.
    void setOrders(QList<Patient> orders);
    /// Only orders of this BVS id; none shows all.
    void setBvsFilter(std::optional<QString> bvs);
    std::optional<QString> bvsFilter() const { return m_bvsFilter; }
    /// Only orders whose last name, first name or PatID hold every word of `needle`
    /// (SearchText); an empty needle shows all.
    void setSearch(const QString &needle);
    QString search() const { return m_needle; }
    /// Names of the systems by BVS id, for the cards' meta line.
    void setSystemNames(QHash<QString, QString> names);
    const QHash<QString, QString> &systemNames() const { return m_systemNames; }
    /// The BVS ids of the systems that cannot be reached now; only rows of systems whose
    /// mark changes are updated.
    void setUnreachableSystems(QSet<QString> bvsIds);
    bool isSystemReachable(const QString &bvs) const { return !m_unreachable.contains(bvs); }
    /// Marks the rows whose keys are selected; only rows whose mark changes are updated.
    void setSelection(QSet<QString> selection);

    bool hasOrders() const { return m_delivered; }
    const QList<Patient> &displayed() const { return m_displayed; }
    const Patient &order(int row) const { return m_displayed.at(row); }
    bool isSelected(int row) const { return m_selection.contains(m_displayed.at(row).pkUuid); }
    /// The BVS id's system name, or the id.
    QString systemName(const QString &bvs) const;

private:
    /// More separate runs of removed or inserted rows than this and a change is applied as
    /// a reset.
    static constexpr int MaximumScatteredRuns = 64;

    QList<Patient> _filtered() const;
    /// How many separate runs of rows a change to `target` removes and inserts.
    int _scatteredRuns(const QList<Patient> &target) const;
    /// Shows `target` in place of the displayed rows at once (after a filter change).
    void _replace(const QList<Patient> &target);
    /// Turns the displayed rows into `target` by removals, moves, insertions and changes.
    void _apply(const QList<Patient> &target);

    QList<Patient> m_sorted;
    /// The searched texts of m_sorted, row by row, folded once per delivery.
    QStringList m_searchable;
    QList<Patient> m_displayed;
    std::optional<QString> m_bvsFilter;
    QString m_needle;
    SearchText m_search;
    QHash<QString, QString> m_systemNames;
    QSet<QString> m_unreachable;
    QSet<QString> m_selection;
    bool m_delivered = false;
};
