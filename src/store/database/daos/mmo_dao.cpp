/*
 * Stores and reads image rows, each belonging to an order through patient_uuid. Every public query
 * packs its arguments by value into a job for the database thread, and the steps of one job run
 * without another job in between. The reads share _select() and readMmo(); the inserts share
 * insertRow(), which also works inside a transaction that is already open. Operations that touch
 * several rows or tables commit once at their end.
 */
#include "store/database/daos/mmo_dao.h"

#include "store/database/app_database.h"
#include "store/database/daos/given_columns.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/database_error.h"
#include "store/database/sql_statement.h"
#include "store/database/sql_transaction.h"
#include "store/database/tables/mmos.h"

#include <sqlite3.h>

namespace {

// readMmo() reads by position, so the three row queries must list the same columns in the same
// order.
constexpr const char *selectByPatient =
    "SELECT pk_uuid, patient_uuid, mmoid, datum, zeit, type, comment, teeth, ext, typenr, "
    "file_path, xraycomment, xrayms, xraycurrent, xrayvoltage, served_at FROM mmos WHERE patient_uuid = ?";

constexpr const char *selectByPatientState =
    "SELECT pk_uuid, patient_uuid, mmoid, datum, zeit, type, comment, teeth, ext, typenr, "
    "file_path, xraycomment, xrayms, xraycurrent, xrayvoltage, served_at FROM mmos "
    "WHERE patient_uuid IN (SELECT pk_uuid FROM patients WHERE state = ?)";

// The cutoff itself is included; orders without a creation time are never selected.
constexpr const char *selectByPatientCreatedUntil =
    "SELECT pk_uuid, patient_uuid, mmoid, datum, zeit, type, comment, teeth, ext, typenr, "
    "file_path, xraycomment, xrayms, xraycurrent, xrayvoltage, served_at FROM mmos "
    "WHERE patient_uuid IN (SELECT pk_uuid FROM patients WHERE created_at IS NOT NULL AND created_at <= ?)";

constexpr const char *selectOrderOfMmo = "SELECT patient_uuid FROM mmos WHERE pk_uuid = ?";

// The indexes follow the select lists from 0: file_path is the eleventh column and so index 10. A
// new column has to be added to all three queries as well as here.
Mmo readMmo(const SqlStatement &row)
{
    return Mmo{
        .pkUuid = row.text(0),
        .patientUuid = row.text(1),
        .mmoid = row.optionalText(2),
        .datum = row.optionalDateTime(3),
        .zeit = row.optionalText(4),
        .type = row.optionalText(5),
        .comment = row.optionalText(6),
        .teeth = row.optionalText(7),
        .ext = row.optionalText(8),
        .typenr = row.optionalInt(9),
        .filePath = row.optionalText(10),
        .xraycomment = row.optionalText(11),
        .xrayms = row.optionalReal(12),
        .xraycurrent = row.optionalReal(13),
        .xrayvoltage = row.optionalReal(14),
        .servedAt = row.optionalDateTime(15),
    };
}

} // namespace

MmoDao::MmoDao(AppDatabase *database)
    : m_database(database)
{
}

QCoro::Task<qint64> MmoDao::insertMmo(PartialMmo mmo)
{
    return m_database->execute<qint64>([mmo](sqlite3 *db) {
        // The row id is read in the same job as the insert, before another job can insert on this
        // connection and change it.
        insertRow(db, mmo);
        return qint64(sqlite3_last_insert_rowid(db));
    });
}

// Inserts the image unless its key is already stored. Yields nullopt after an insert, or the key
// of the order that holds the existing image, in which case neither the image nor the given order
// is written.
QCoro::Task<std::optional<QString>> MmoDao::insertMmoOnce(PartialMmo mmo, std::optional<PartialPatient> order)
{
    return m_database->execute<std::optional<QString>>([mmo, order](sqlite3 *db) -> std::optional<QString> {
        const std::optional<QString> key = mmo.pkUuid.value();
        if (!key)
            throw DatabaseError(QStringLiteral("Cannot insert into mmos: column pk_uuid is required"),
                                SQLITE_CONSTRAINT_NOTNULL);
        // Lookup and inserts share one transaction, so that a new order is not committed without
        // its image when the second insert throws.
        SqlTransaction transaction(db);
        {
            SqlStatement existing(db, selectOrderOfMmo);
            existing.bind(1, *key);
            // Returns without a commit, as nothing has been written yet.
            if (existing.step())
                return existing.text(0);
        }
        // The order comes first because the image row refers to it by patient_uuid.
        if (order)
            PatientDao::insertRow(db, *order);
        insertRow(db, mmo);
        transaction.commit();
        return std::nullopt;
    });
}

// Must run on the database thread. Absent columns are left out of the statement and take the
// table's defaults. served_at is not among the columns written here; markServed() sets it later.
void MmoDao::insertRow(sqlite3 *db, const PartialMmo &mmo)
{
    GivenColumns columns;
    columns.add("pk_uuid", mmo.pkUuid);
    columns.add("patient_uuid", mmo.patientUuid);
    columns.add("mmoid", mmo.mmoid);
    columns.add("datum", mmo.datum);
    columns.add("zeit", mmo.zeit);
    columns.add("type", mmo.type);
    columns.add("comment", mmo.comment);
    columns.add("teeth", mmo.teeth);
    columns.add("ext", mmo.ext);
    columns.add("typenr", mmo.typenr);
    columns.add("file_path", mmo.filePath);
    columns.add("xraycomment", mmo.xraycomment);
    columns.add("xrayms", mmo.xrayms);
    columns.add("xraycurrent", mmo.xraycurrent);
    columns.add("xrayvoltage", mmo.xrayvoltage);

    columns.insert(db, Mmos::tableName, {"pk_uuid", "patient_uuid"});
}

QCoro::Task<QList<Mmo>> MmoDao::getByPatient(QString patientUuid)
{
    return _select(selectByPatient, {patientUuid});
}

QCoro::Task<QList<Mmo>> MmoDao::getByPatientState(QString state)
{
    return _select(selectByPatientState, {state});
}

QCoro::Task<QList<Mmo>> MmoDao::getByPatientCreatedUntil(QDateTime cutoff)
{
    return _select(selectByPatientCreatedUntil, {sql_value::from(cutoff)});
}

// The job keeps only the pointer to the SQL text and runs after this call, so the text must have
// static lifetime, as the constants above do.
QCoro::Task<QList<Mmo>> MmoDao::_select(const char *sql, QList<SqlValue> values)
{
    return m_database->execute<QList<Mmo>>([sql, values](sqlite3 *db) {
        SqlStatement statement(db, sql);
        statement.bind(values);
        QList<Mmo> mmos;
        while (statement.step())
            mmos.append(readMmo(statement));
        return mmos;
    });
}

// Removes the rows only; files named in file_path stay on disk.
QCoro::Task<int> MmoDao::deleteByPatient(QString patientUuid)
{
    return m_database->execute<int>([patientUuid](sqlite3 *db) {
        SqlStatement statement(db, "DELETE FROM mmos WHERE patient_uuid = ?");
        statement.bind(1, patientUuid);
        return statement.run();
    });
}

// Gives all listed images the same time in one transaction and returns the summed row counts. A
// key without a row adds 0, so three keys of which one is unknown give 2.
QCoro::Task<int> MmoDao::markServed(QStringList uuids, QDateTime at)
{
    return m_database->execute<int>([uuids, at](sqlite3 *db) {
        SqlTransaction transaction(db);
        int changed = 0;
        for (const QString &uuid : uuids) {
            SqlStatement statement(db, "UPDATE mmos SET served_at = ? WHERE pk_uuid = ?");
            statement.bind({sql_value::from(at), uuid});
            changed += statement.run();
        }
        transaction.commit();
        return changed;
    });
}

// Splits an order: images that have a file but were not served move to a copy of the order under
// the new key, while served images and those without a file stay. Of 5 images with 2 served and 1
// unserved without a file, 2 move and the result is 2. A result of 0 means that no copy was made.
QCoro::Task<int> MmoDao::moveUnservedToCopy(QString patientUuid, QString newKey, QString state, QDateTime at)
{
    return m_database->execute<int>([patientUuid, newKey, state, at](sqlite3 *db) {
        SqlTransaction transaction(db);
        {
            // Counted first, so that no copy is created for an order with nothing to move.
            SqlStatement unserved(db, "SELECT COUNT(*) FROM mmos WHERE patient_uuid = ? AND served_at IS NULL AND file_path IS NOT NULL");
            unserved.bind(1, patientUuid);
            if (!unserved.step() || unserved.integer(0) == 0)
                return 0;
        }
        {
            // The copy takes its key, state and creation time from the arguments, starts without
            // an error text and is not hidden; the rest comes from the source row. The two column
            // lists match by position, so a new patients column belongs in both.
            SqlStatement copy(db, "INSERT INTO patients (pk_uuid, state, bvs, patid, lastname, firstname, date, "
                                  "errortext, birthday, hinweis, sex, pregnancy, imagetype, hidden, client, doctor, "
                                  "makemmos, created_at, portrait) "
                                  "SELECT ?, ?, bvs, patid, lastname, firstname, date, NULL, birthday, hinweis, sex, "
                                  "pregnancy, imagetype, 0, client, doctor, makemmos, ?, portrait "
                                  "FROM patients WHERE pk_uuid = ?");
            copy.bind({newKey, state, sql_value::from(at), patientUuid});
            // No row is copied when the source order does not exist; the images then stay where
            // they are.
            if (copy.run() != 1)
                return 0;
        }
        // Uses the same condition as the count above, so exactly the counted images move.
        SqlStatement move(db, "UPDATE mmos SET patient_uuid = ? WHERE patient_uuid = ? AND served_at IS NULL "
                              "AND file_path IS NOT NULL");
        move.bind({newKey, patientUuid});
        const int moved = move.run();
        transaction.commit();
        return moved;
    });
}

// Records where the image's file lies. The result is 0 when no row has this key.
QCoro::Task<int> MmoDao::updateImagePath(QString uuid, std::optional<QString> path)
{
    return m_database->execute<int>([uuid, path](sqlite3 *db) {
        SqlStatement statement(db, "UPDATE mmos SET file_path = ? WHERE pk_uuid = ?");
        statement.bind({sql_value::from(path), uuid});
        return statement.run();
    });
}
