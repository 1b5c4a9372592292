/*
 * Keeps the delivered orders sorted and derives the displayed rows from them through the system
 * filter and the search. A delivery goes through _apply(), which edits the rows step by step
 * unless the change is too scattered; a filter or search change goes through _replace(), which
 * resets the model. System names, reachability and selection are held beside the rows and only
 * announce the rows they affect. Rows are matched by pkUuid, so a key must occur only once in a
 * delivery.
 */
#include "ui/features/orders/patients_list_model.h"

#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/order_sorting.h"
#include "ui/features/orders/workflow_steps.h"

PatientsListModel::PatientsListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int PatientsListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_displayed.size());
}

QVariant PatientsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_displayed.size())
        return {};
    const Patient &row = m_displayed.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const QString name = systemName(row.bvs);
        const QString waiting = OrderCardText::waiting(row, name, isSystemReachable(row.bvs));
        const QString text = OrderCardText::accessibleText(row, name);
        return waiting.isEmpty() ? text : text + QStringLiteral(", ") + waiting;
    }
    case OrderCard::SelectedRole:
        return m_selection.contains(row.pkUuid);
    case OrderCard::KeyRole:
        return row.pkUuid;
    case OrderCard::NameRole:
        return OrderCardText::name(row);
    case OrderCard::IdentifiersRole:
        return OrderCardText::identifiers(row);
    case OrderCard::InitialsRole:
        return OrderCardText::initials(row);
    case OrderCard::MetaItemsRole:
        return OrderCardText::metaItems(row, systemName(row.bvs), isSystemReachable(row.bvs));
    case OrderCard::ErrorTextRole:
        return row.errortext.value_or(QString());
    case OrderCard::StepRole:
        return WorkflowSteps::currentIndex(tryFromSqlValue(row.state));
    case OrderCard::SystemReachableRole:
        return isSystemReachable(row.bvs);
    case OrderCard::AcknowledgedRole:
        return OrderCardText::isAcknowledged(row);
    case OrderCard::PortraitRole:
        return row.portrait.value_or(QByteArray());
    case OrderCard::CreatedAtRole:
        return OrderCardText::createdAt(row);
    default:
        return {};
    }
}

void PatientsListModel::setOrders(QList<Patient> orders)
{
    m_sorted = OrderSorting::sorted(std::move(orders));
    // Rebuilt together with m_sorted, because _filtered() reads both lists with the same row
    // number.
    m_searchable.clear();
    m_searchable.reserve(m_sorted.size());
    for (const Patient &order : std::as_const(m_sorted)) {
        // The line breaks keep the fields apart, so that the end of one and the start of the next
        // do not run together: Berg and Anna do not become BergAnna.
        m_searchable.append(SearchText::fold(order.lastname + QLatin1Char('\n')
                                             + order.firstname + QLatin1Char('\n')
                                             + order.patid));
    }
    // Set for an empty delivery too, so hasOrders() tells whether a list has arrived, not whether
    // it has rows. It is set before the rows change, so a view reacting to them already sees it.
    m_delivered = true;
    _apply(_filtered());
}

void PatientsListModel::setBvsFilter(std::optional<QString> bvs)
{
    if (bvs == m_bvsFilter)
        return;
    m_bvsFilter = std::move(bvs);
    _replace(_filtered());
}

void PatientsListModel::setSearch(const QString &needle)
{
    if (needle == m_needle)
        return;
    m_needle = needle;
    m_search = SearchText(needle);
    _replace(_filtered());
}

void PatientsListModel::setSystemNames(QHash<QString, QString> names)
{
    if (names == m_systemNames)
        return;
    m_systemNames = std::move(names);
    // A name enters several roles, so whole rows are announced without a list of roles. An empty
    // list has no first or last index to announce.
    if (!m_displayed.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void PatientsListModel::setUnreachableSystems(QSet<QString> bvsIds)
{
    if (bvsIds == m_unreachable)
        return;
    const QSet<QString> previous = std::exchange(m_unreachable, std::move(bvsIds));
    for (int row = 0; row < m_displayed.size(); ++row) {
        const QString &bvs = m_displayed.at(row).bvs;
        // When the set goes from A and B to B and C, the rows of A and C are announced and those
        // of B are not. No role is named, because reachability also enters the accessible text and
        // the meta items.
        if (previous.contains(bvs) != m_unreachable.contains(bvs))
            Q_EMIT dataChanged(index(row), index(row));
    }
}

void PatientsListModel::setSelection(QSet<QString> selection)
{
    // Stored first: a view that reads the row on dataChanged must see the new state.
    const QSet<QString> previous = std::exchange(m_selection, std::move(selection));
    for (int row = 0; row < m_displayed.size(); ++row) {
        const QString &key = m_displayed.at(row).pkUuid;
        if (previous.contains(key) != m_selection.contains(key))
            Q_EMIT dataChanged(index(row), index(row), {OrderCard::SelectedRole});
    }
}

QString PatientsListModel::systemName(const QString &bvs) const
{
    return OrderCardText::systemName(bvs, m_systemNames);
}

QList<Patient> PatientsListModel::_filtered() const
{
    // QList shares its data until one side changes, so returning the whole list copies no rows.
    if (!m_bvsFilter && m_search.isEmpty())
        return m_sorted;
    QList<Patient> shown;
    shown.reserve(m_sorted.size());
    for (qsizetype row = 0; row < m_sorted.size(); ++row) {
        const Patient &order = m_sorted.at(row);
        if ((!m_bvsFilter || order.bvs == *m_bvsFilter) && m_search.matchesFolded(m_searchable.at(row)))
            shown.append(order);
    }
    return shown;
}

void PatientsListModel::_replace(const QList<Patient> &target)
{
    // A new filter starts the list at its top, so there is no scroll position or hovered row
    // to keep; removing or inserting thousands of rows one run at a time costs the view far
    // more than laying out the new rows once (a key typed into the search of 5,000 orders
    // took 70 ms that way, 15 ms as a reset).
    if (target == m_displayed)
        return;
    beginResetModel();
    m_displayed = target;
    endResetModel();
}

// Going from A B C D to C A E, first D and then B are removed, which leaves A C. Row 0 wants C,
// which is found at 1 and moved up; row 1 then already holds A, and E is inserted at row 2.
void PatientsListModel::_apply(const QList<Patient> &target)
{
    // Rows removed or inserted in many separate places (a new filter, hidden orders shown)
    // would cost a signal and a list shift each; such a change replaces the rows at once.
    if (_scatteredRuns(target) > MaximumScatteredRuns) {
        beginResetModel();
        m_displayed = target;
        endResetModel();
        return;
    }

    QSet<QString> keep;
    keep.reserve(target.size());
    for (const Patient &order : target)
        keep.insert(order.pkUuid);

    // Removals, bottom up, in runs of neighbouring rows.
    for (int row = static_cast<int>(m_displayed.size()) - 1; row >= 0;) {
        if (keep.contains(m_displayed.at(row).pkUuid)) {
            --row;
            continue;
        }
        // Widens the run upwards so that neighbours go in one signal. Working from the bottom
        // leaves the numbers of the rows still to be checked unchanged.
        int first = row;
        while (first > 0 && !keep.contains(m_displayed.at(first - 1).pkUuid))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        m_displayed.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // Built after the removals, so it holds just the keys that both lists share. Inserted keys
    // need not be added, as the walk does not come back to them.
    QSet<QString> present;
    present.reserve(m_displayed.size());
    for (const Patient &order : std::as_const(m_displayed))
        present.insert(order.pkUuid);

    // Walk the target: a row in place is updated when it changed, a row found further down
    // is moved up, a run of new rows is inserted at once. What is left is in target order.
    for (int row = 0; row < target.size(); ++row) {
        const Patient &wanted = target.at(row);
        if (!present.contains(wanted.pkUuid)) {
            int last = row;
            while (last + 1 < target.size() && !present.contains(target.at(last + 1).pkUuid))
                ++last;
            beginInsertRows(QModelIndex(), row, last);
            // Makes room for the whole run with one shift of the rows below, then fills the empty
            // places before endInsertRows() lets views read them.
            m_displayed.insert(row, last - row + 1, Patient());
            for (int i = row; i <= last; ++i)
                m_displayed[i] = target.at(i);
            endInsertRows();
            // The loop's own increment then continues behind the inserted run.
            row = last;
            continue;
        }
        if (m_displayed.at(row).pkUuid != wanted.pkUuid) {
            // The search needs no end check: the key is in present and the rows above already
            // match the target, so the order must lie further down.
            int found = row + 1;
            while (m_displayed.at(found).pkUuid != wanted.pkUuid)
                ++found;
            // The last argument is the row the order is placed in front of. As found is greater
            // than row, this is a real move upwards, and beginMoveRows() does not refuse it as a
            // move onto itself.
            beginMoveRows(QModelIndex(), found, found, QModelIndex(), row);
            m_displayed.move(found, row);
            endMoveRows();
        }
        // Checked after a move as well, since an order can change its place and its content in the
        // same delivery.
        if (!(m_displayed.at(row) == wanted)) {
            m_displayed[row] = wanted;
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

int PatientsListModel::_scatteredRuns(const QList<Patient> &target) const
{
    // With one side empty, the change is a single run of insertions or removals, or nothing, so it
    // never calls for a reset.
    if (m_displayed.isEmpty() || target.isEmpty())
        return 0;
    QSet<QString> targetKeys;
    targetKeys.reserve(target.size());
    for (const Patient &order : target)
        targetKeys.insert(order.pkUuid);
    QSet<QString> shownKeys;
    shownKeys.reserve(m_displayed.size());
    for (const Patient &order : m_displayed)
        shownKeys.insert(order.pkUuid);
    // Counts where a run of keys missing from the other list begins. From A B C D to A X D Y, B C
    // is one removed run and X and Y are two inserted ones, which makes 3. Orders that merely
    // change places are not counted.
    const auto runs = [](const QList<Patient> &list, const QSet<QString> &other) {
        int count = 0;
        bool inRun = false;
        for (const Patient &order : list) {
            const bool missing = !other.contains(order.pkUuid);
            if (missing && !inRun)
                ++count;
            inRun = missing;
        }
        return count;
    };
    return runs(m_displayed, targetKeys) + runs(target, shownKeys);
}
