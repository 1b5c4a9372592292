/*
 * Translates order operations into PatientDao calls. States become their stored texts through
 * toSqlValue() on the way in, and new orders pass through newRow(), which the image repository
 * uses as well. Updates and remove() drop the DAO's row count, while the bulk deletes pass it on.
 */
#include "store/repositories/patient_repository_impl.h"

#include "store/repositories/repository_tasks.h"

#include "store/database/daos/patient_dao.h"

PatientRepositoryImpl::PatientRepositoryImpl(PatientDao *dao)
    : m_dao(dao)
{
}

QCoro::Task<QString> PatientRepositoryImpl::create(NewPatient order)
{
    const QString key = repository_tasks::newKey();
    // The key is copied twice, into the row and into the adapter, which returns it only after the
    // insert has succeeded; a failed insert throws to the awaiting caller instead.
    return repository_tasks::insertAndReturnKey(
        m_dao->insertPatient(newRow(std::move(order), key, PatientState::patdatimport)), key);
}

// Static and without database access, so another repository can build an order row for its own
// insert. Key and state come from the caller: create() starts in patdatimport,
// MmoRepositoryImpl::createOnce() in mmoexportReady.
PartialPatient PatientRepositoryImpl::newRow(NewPatient order, QString key, PatientState state)
{
    // Fields are copied one by one, so a new field of NewPatient is not stored until it gets a
    // line here. The error text is not assigned: a new order brings none.
    PartialPatient row;
    row.pkUuid = std::move(key);
    row.state = toSqlValue(state);
    row.bvs = order.bvs;
    row.patid = order.patid;
    row.lastname = order.lastname;
    row.firstname = order.firstname;
    row.date = order.date;
    row.birthday = order.birthday;
    row.hinweis = order.hinweis;
    row.sex = order.sex;
    row.pregnancy = order.pregnancy;
    row.imagetype = order.imagetype;
    row.hidden = order.hidden;
    row.client = order.client;
    row.doctor = order.doctor;
    row.makemmos = order.makemmos;
    // Time of building the row, not of the insert.
    row.createdAt = QDateTime::currentDateTime();
    row.portrait = order.portrait;
    return row;
}

QCoro::Task<std::optional<Patient>> PatientRepositoryImpl::getByUuid(QString uuid)
{
    return m_dao->getByUuid(std::move(uuid));
}

QCoro::Task<QList<Patient>> PatientRepositoryImpl::getByState(PatientState state)
{
    return m_dao->getByState(toSqlValue(state));
}

QCoro::Task<QList<Patient>> PatientRepositoryImpl::getByStateWithoutPortrait(PatientState state)
{
    return m_dao->getByStateWithoutPortrait(toSqlValue(state));
}

QCoro::Task<QStringList> PatientRepositoryImpl::getKeysByState(PatientState state)
{
    return m_dao->getKeysByState(toSqlValue(state));
}

QCoro::Task<> PatientRepositoryImpl::updateState(QString uuid, PatientState state)
{
    // With the count discarded, the caller does not learn whether any row had this uuid; the same
    // holds for the other methods that return an empty task.
    return repository_tasks::discardCount(m_dao->updateState(std::move(uuid), toSqlValue(state)));
}

QCoro::Task<> PatientRepositoryImpl::setError(QString uuid, std::optional<QString> text)
{
    return repository_tasks::discardCount(m_dao->setError(std::move(uuid), std::move(text)));
}

QCoro::Task<> PatientRepositoryImpl::updateHidden(QString uuid)
{
    // Takes no target value, so the new value of the flag is decided in the DAO.
    return repository_tasks::discardCount(m_dao->updateHidden(std::move(uuid)));
}

QCoro::Task<> PatientRepositoryImpl::updateBvs(QString uuid, QString bvs)
{
    return repository_tasks::discardCount(m_dao->updateBvs(std::move(uuid), std::move(bvs)));
}

QCoro::Task<> PatientRepositoryImpl::remove(QString uuid)
{
    // The order's images go with it through the cascade declared in `mmos`, when foreign keys are
    // enforced.
    return repository_tasks::discardCount(m_dao->deleteByUuid(std::move(uuid)));
}

QCoro::Task<int> PatientRepositoryImpl::deleteByBvs(QString bvs)
{
    // The count comes straight from the DAO.
    return m_dao->deleteByBvs(std::move(bvs));
}

QCoro::Task<int> PatientRepositoryImpl::deleteByState(PatientState state)
{
    return m_dao->deleteByState(toSqlValue(state));
}

QCoro::Task<int> PatientRepositoryImpl::deleteCreatedUntil(QDateTime cutoff)
{
    return m_dao->deleteCreatedUntil(std::move(cutoff));
}
