/*
 * Runs the SQL for the `patients` table and turns its rows into Patient values. Each method packs
 * its work into a job for AppDatabase::execute, which passes the job a sqlite3 connection. Reads
 * go through readPatient, which takes columns by position, so the SELECT texts and its indexes
 * have to agree. Updates and deletes share change(), and inserts go through insertRow, which
 * another job can also call on its own connection. The watch methods hand the same kind of read to
 * a ListWatcher, which repeats it when the table changes.
 */
#include "store/database/daos/patient_dao.h"

#include "store/database/app_database.h"
#include "store/database/daos/given_columns.h"
#include "store/database/database_error.h"
#include "store/database/list_watcher.h"
#include "store/database/sql_statement.h"
#include "store/database/tables/patients.h"

#include <sqlite3.h>

namespace {

// The order matters: readPatient takes pk_uuid at 0, state at 1 and so on up to portrait at 18. A
// new column goes at the end here and in readPatient, and also into selectByStateWithoutPortrait,
// which spells the list out by hand. It is a macro because adjacent string literals are joined at
// compile time.
#define PATIENT_COLUMNS                                                                    \
    "pk_uuid, state, bvs, patid, lastname, firstname, date, errortext, birthday, hinweis, " \
    "sex, pregnancy, imagetype, hidden, client, doctor, makemmos, created_at, portrait"

constexpr const char *selectByUuid = "SELECT " PATIENT_COLUMNS " FROM patients WHERE pk_uuid = ?";
constexpr const char *selectByState = "SELECT " PATIENT_COLUMNS " FROM patients WHERE state = ?";
// The same columns with NULL in place of the portrait, which can be large.
constexpr const char *selectByStateWithoutPortrait =
    "SELECT pk_uuid, state, bvs, patid, lastname, firstname, date, errortext, birthday, hinweis, sex, pregnancy, "
    "imagetype, hidden, client, doctor, makemmos, created_at, NULL FROM patients WHERE state = ?";
constexpr const char *selectKeysByState = "SELECT pk_uuid FROM patients WHERE state = ?";
// SQLite sorts NULL below every value, so DESC alone would put orders without a creation time at
// the end; NULLS LAST states that order outright.
constexpr const char *selectVisible =
    "SELECT " PATIENT_COLUMNS " FROM patients WHERE hidden = 0 ORDER BY created_at DESC NULLS LAST";
constexpr const char *selectAll =
    "SELECT " PATIENT_COLUMNS " FROM patients ORDER BY created_at DESC NULLS LAST";

#undef PATIENT_COLUMNS

// Converts the row the statement stands on, so step() must have returned true before the call. It
// fits the SELECTs with all nineteen columns, but not selectKeysByState, which has one.
Patient readPatient(const SqlStatement &row)
{
    return Patient{
        .pkUuid = row.text(0),
        .state = row.text(1),
        .bvs = row.text(2),
        .patid = row.text(3),
        .lastname = row.text(4),
        .firstname = row.text(5),
        .date = row.optionalDateTime(6),
        .errortext = row.optionalText(7),
        .birthday = row.optionalDateTime(8),
        .hinweis = row.optionalText(9),
        .sex = row.optionalText(10),
        .pregnancy = row.boolean(11),
        .imagetype = row.optionalText(12),
        .hidden = row.boolean(13),
        .client = row.optionalText(14),
        .doctor = row.optionalText(15),
        .makemmos = row.optionalInt(16),
        .createdAt = row.optionalDateTime(17),
        .portrait = row.optionalBlob(18),
    };
}

// Binds the parameters to the question marks in order and collects the rows until step() returns
// false. No match gives an empty list, not an error. Meant to be called inside a job, since it
// works directly on the connection.
QList<Patient> readAll(sqlite3 *db, const char *sql, const QList<SqlValue> &parameters)
{
    SqlStatement statement(db, sql);
    statement.bind(parameters);
    QList<Patient> patients;
    while (statement.step())
        patients.append(readPatient(statement));
    return patients;
}

// Runs one UPDATE or DELETE and returns the count of changed rows; a key that matches nothing
// gives 0, not an error. The job copies the parameters but only the pointer to the SQL, so callers
// must pass text that outlives the job, as the string literals below do.
QCoro::Task<int> change(AppDatabase *database, const char *sql, QList<SqlValue> parameters)
{
    return database->execute<int>([sql, parameters](sqlite3 *db) {
        SqlStatement statement(db, sql);
        statement.bind(parameters);
        return statement.run();
    });
}

} // namespace

PatientDao::PatientDao(AppDatabase *database)
    : m_database(database)
{
}

QCoro::Task<std::optional<Patient>> PatientDao::getByUuid(QString uuid)
{
    return m_database->execute<std::optional<Patient>>([uuid](sqlite3 *db) -> std::optional<Patient> {
        SqlStatement statement(db, selectByUuid);
        statement.bind(1, uuid);
        // A single step is enough, as the primary key is expected to match one row at most; no row
        // is an ordinary result and becomes none.
        if (!statement.step())
            return std::nullopt;
        return readPatient(statement);
    });
}

QCoro::Task<QList<Patient>> PatientDao::getByState(QString state)
{
    return m_database->execute<QList<Patient>>(
        [state](sqlite3 *db) { return readAll(db, selectByState, {state}); });
}

QCoro::Task<QList<Patient>> PatientDao::getByStateWithoutPortrait(QString state)
{
    // The literal NULL stands at position 18, where readPatient expects the portrait, so the same
    // reader serves both SELECTs.
    return m_database->execute<QList<Patient>>(
        [state](sqlite3 *db) { return readAll(db, selectByStateWithoutPortrait, {state}); });
}

QCoro::Task<QStringList> PatientDao::getKeysByState(QString state)
{
    return m_database->execute<QStringList>([state](sqlite3 *db) {
        SqlStatement statement(db, selectKeysByState);
        statement.bind({state});
        QStringList keys;
        while (statement.step())
            keys.append(statement.text(0));
        return keys;
    });
}

QCoro::Task<qint64> PatientDao::insertPatient(PartialPatient patient)
{
    return m_database->execute<qint64>([patient](sqlite3 *db) {
        insertRow(db, patient);
        // SQLite keeps the last row id per connection, so it is read in the same job as the
        // insert; in a later job, another insert could have replaced it.
        return qint64(sqlite3_last_insert_rowid(db));
    });
}

void PatientDao::insertRow(sqlite3 *db, const PartialPatient &patient)
{
    GivenColumns columns;
    columns.add("pk_uuid", patient.pkUuid);
    columns.add("state", patient.state);
    columns.add("bvs", patient.bvs);
    columns.add("patid", patient.patid);
    columns.add("lastname", patient.lastname);
    columns.add("firstname", patient.firstname);
    columns.add("date", patient.date);
    columns.add("errortext", patient.errortext);
    columns.add("birthday", patient.birthday);
    columns.add("hinweis", patient.hinweis);
    columns.add("sex", patient.sex);
    columns.add("pregnancy", patient.pregnancy);
    columns.add("imagetype", patient.imagetype);
    columns.add("hidden", patient.hidden);
    columns.add("client", patient.client);
    columns.add("doctor", patient.doctor);
    columns.add("makemmos", patient.makemmos);
    columns.add("created_at", patient.createdAt);
    columns.add("portrait", patient.portrait);

    // The listed columns are those that must be given; any other column left out takes its default
    // from the table. Names passed to add() above must match the table's column names exactly, as
    // they become part of the SQL.
    columns.insert(db, Patients::tableName, {"pk_uuid", "state", "bvs", "patid", "lastname", "firstname"});
}

QCoro::Task<int> PatientDao::updateState(QString uuid, QString state)
{
    // The empty string is not NULL: after a state change errortext holds '', whereas setError
    // without a text stores NULL. Code that looks for orders without an error has to accept both.
    // Parameters follow the question marks, so the state comes before the key.
    return change(m_database, "UPDATE patients SET state = ?, errortext = '' WHERE pk_uuid = ?",
                  {state, uuid});
}

QCoro::Task<int> PatientDao::setError(QString uuid, std::optional<QString> text)
{
    return change(m_database, "UPDATE patients SET errortext = ? WHERE pk_uuid = ?",
                  {sql_value::from(text), uuid});
}

QCoro::Task<int> PatientDao::updateHidden(QString uuid)
{
    // No method of this class sets the flag back to 0. The order drops out of watchAll's list but
    // stays in watchAllIncludingHidden and in the reads by state.
    return change(m_database, "UPDATE patients SET hidden = 1 WHERE pk_uuid = ?", {uuid});
}

QCoro::Task<int> PatientDao::updateBvs(QString uuid, QString bvs)
{
    return change(m_database, "UPDATE patients SET bvs = ? WHERE pk_uuid = ?", {bvs, uuid});
}

QCoro::Task<int> PatientDao::deleteByUuid(QString uuid)
{
    return change(m_database, "DELETE FROM patients WHERE pk_uuid = ?", {uuid});
}

QCoro::Task<int> PatientDao::deleteByBvs(QString bvs)
{
    // Unlike the key, bvs can be shared by several orders, and all of them go in this one
    // statement.
    return change(m_database, "DELETE FROM patients WHERE bvs = ?", {bvs});
}

QCoro::Task<int> PatientDao::deleteByState(QString state)
{
    return change(m_database, "DELETE FROM patients WHERE state = ?", {state});
}

QCoro::Task<int> PatientDao::deleteCreatedUntil(QDateTime cutoff)
{
    // A comparison with NULL is never true in SQL, so the first condition only spells out that
    // orders without a creation time stay. An order created exactly at the cutoff is deleted.
    return change(m_database, "DELETE FROM patients WHERE created_at IS NOT NULL AND created_at <= ?",
                  {sql_value::from(cutoff)});
}

WatchSubscription PatientDao::watchAll(QObject *context, ListHandler onList, ErrorHandler onError)
{
    // The read captures nothing and runs the full SELECT again each time, so the handler receives
    // a complete list, portraits included, and not a difference.
    return WatchSubscription(new ListWatcher<Patient>(
        m_database, QString::fromLatin1(Patients::tableName),
        [](sqlite3 *db) { return readAll(db, selectVisible, {}); }, std::move(onList),
        std::move(onError), context));
}

WatchSubscription PatientDao::watchAllIncludingHidden(QObject *context, ListHandler onList,
                                                      ErrorHandler onError)
{
    return WatchSubscription(new ListWatcher<Patient>(
        m_database, QString::fromLatin1(Patients::tableName),
        [](sqlite3 *db) { return readAll(db, selectAll, {}); }, std::move(onList),
        std::move(onError), context));
}
