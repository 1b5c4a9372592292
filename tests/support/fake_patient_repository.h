/*
 * Stands in for the patient repository by keeping orders in a hash under their keys, so services
 * can be tested without a database. Reads hand out copies, and changes to an unknown key do
 * nothing. Each operation first checks for a planned failure, directly or through getByState().
 * That check runs inside the coroutine, so the caller meets the exception when it awaits the task.
 */
#pragma once

#include "domain/repositories/i_patient_repository.h"

#include <QHash>

#include <stdexcept>

namespace testing_support {

/// An in-memory order table for services that only need the repository's contract.
/// Setting `failure` makes every following operation throw it.
class FakePatientRepository : public IPatientRepository
{
public:
    // Open to tests for planting and inspecting orders. The hash key must equal the row's pkUuid,
    // since lookups use the one and getKeysByState() returns the other.
    QHash<QString, Patient> rows;
    // Stays in force until the test resets it.
    std::optional<std::runtime_error> failure;

    QCoro::Task<QString> create(NewPatient order) override
    {
        throwIfFailing();
        // Only the fields below are taken over. The others, such as portrait, date and createdAt,
        // keep their defaults, so a test that needs them sets them in rows.
        Patient row;
        // Counted from the current size: the first order in an empty table is "order-1".
        row.pkUuid = QStringLiteral("order-%1").arg(rows.size() + 1);
        row.state = toSqlValue(PatientState::patdatimport);
        row.bvs = order.bvs;
        row.patid = order.patid;
        row.lastname = order.lastname;
        row.firstname = order.firstname;
        row.birthday = order.birthday;
        rows.insert(row.pkUuid, row);
        co_return row.pkUuid;
    }
    QCoro::Task<std::optional<Patient>> getByUuid(QString uuid) override
    {
        throwIfFailing();
        co_return rows.contains(uuid) ? std::optional(rows.value(uuid)) : std::nullopt;
    }
    QCoro::Task<QList<Patient>> getByState(PatientState state) override
    {
        throwIfFailing();
        QList<Patient> found;
        // A hash has no fixed order, so callers must not rely on the sequence of the result.
        for (const Patient &row : std::as_const(rows)) {
            if (row.state == toSqlValue(state))
                found << row;
        }
        co_return found;
    }
    QCoro::Task<QList<Patient>> getByStateWithoutPortrait(PatientState state) override
    {
        // getByState() also does the failure check. The portraits are dropped from the copies
        // only; rows keeps them.
        QList<Patient> found = co_await getByState(state);
        for (Patient &row : found)
            row.portrait.reset();
        co_return found;
    }
    QCoro::Task<QStringList> getKeysByState(PatientState state) override
    {
        const QList<Patient> found = co_await getByState(state);
        QStringList keys;
        for (const Patient &row : found)
            keys.append(row.pkUuid);
        co_return keys;
    }
    QCoro::Task<> updateState(QString uuid, PatientState state) override
    {
        throwIfFailing();
        if (auto it = rows.find(uuid); it != rows.end()) {
            it->state = toSqlValue(state);
            // An empty text rather than std::nullopt, as the real repository's tests expect after
            // a state change.
            it->errortext = QString();
        }
        co_return;
    }
    QCoro::Task<> setError(QString uuid, std::optional<QString> text) override
    {
        throwIfFailing();
        if (auto it = rows.find(uuid); it != rows.end())
            it->errortext = text;
        co_return;
    }
    QCoro::Task<> updateHidden(QString uuid) override
    {
        throwIfFailing();
        if (auto it = rows.find(uuid); it != rows.end())
            it->hidden = true;
        co_return;
    }
    QCoro::Task<> updateBvs(QString uuid, QString bvs) override
    {
        throwIfFailing();
        if (auto it = rows.find(uuid); it != rows.end())
            it->bvs = bvs;
        co_return;
    }
    QCoro::Task<> remove(QString uuid) override
    {
        throwIfFailing();
        rows.remove(uuid);
        co_return;
    }
    QCoro::Task<int> deleteByBvs(QString bvs) override
    {
        throwIfFailing();
        // removeIf() returns how many entries it erased, which becomes the result.
        const auto removed = rows.removeIf([&bvs](const auto &entry) { return entry.value().bvs == bvs; });
        co_return int(removed);
    }
    QCoro::Task<int> deleteByState(PatientState state) override
    {
        throwIfFailing();
        const QString text = toSqlValue(state);
        const auto removed = rows.removeIf([&text](const auto &entry) { return entry.value().state == text; });
        co_return int(removed);
    }
    QCoro::Task<int> deleteCreatedUntil(QDateTime cutoff) override
    {
        throwIfFailing();
        // The cutoff itself is included, and an order without a creation time is never removed.
        const auto removed = rows.removeIf([&cutoff](const auto &entry) {
            return entry.value().createdAt && *entry.value().createdAt <= cutoff;
        });
        co_return int(removed);
    }

private:
    void throwIfFailing() const
    {
        if (failure)
            throw *failure;
    }
};

} // namespace testing_support
