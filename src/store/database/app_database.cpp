/*
 * Hands database work to a worker object on a private thread by means of queued calls. The first
 * job starts the thread; each job gets the connection there and reports its result or failure
 * through the promise made in run(). close() uses the same queue, which is why it takes effect
 * after the jobs sent before it.
 */
#include "store/database/app_database.h"

#include "foundation/platform/data_layout.h"
#include "foundation/platform/platform_paths.h"
#include "store/database/daos/mmo_dao.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/settings_dao.h"
#include "store/database/daos/system_dao.h"
#include "store/database/database_worker.h"

#include <QDir>

AppDatabase::AppDatabase(ConnectionOpener openConnection, QObject *parent)
    : QObject(parent)
    , m_worker(new DatabaseWorker(std::move(openConnection)))
{
    m_thread.setObjectName(QStringLiteral("database"));
    // The worker is created without a parent because Qt cannot move an object that has one;
    // close() therefore deletes it by hand.
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &DatabaseWorker::tablesChanged, this, &AppDatabase::tablesChanged,
            Qt::QueuedConnection);
}

AppDatabase::~AppDatabase()
{
    close();
}

AppDatabase::ConnectionOpener AppDatabase::applicationDataOpener()
{
    return [] {
        const QString directory = PlatformPaths::applicationDataDirectory();
        // SQLite creates a missing file but not a missing directory.
        QDir().mkpath(directory);
        return DataLayout(directory).databaseFile();
    };
}

PatientDao &AppDatabase::patientDao()
{
    if (!m_patientDao)
        m_patientDao = std::make_unique<PatientDao>(this);
    return *m_patientDao;
}

SystemDao &AppDatabase::systemDao()
{
    if (!m_systemDao)
        m_systemDao = std::make_unique<SystemDao>(this);
    return *m_systemDao;
}

SettingsDao &AppDatabase::settingsDao()
{
    if (!m_settingsDao)
        m_settingsDao = std::make_unique<SettingsDao>(this);
    return *m_settingsDao;
}

MmoDao &AppDatabase::mmoDao()
{
    if (!m_mmoDao)
        m_mmoDao = std::make_unique<MmoDao>(this);
    return *m_mmoDao;
}

void AppDatabase::close()
{
    if (m_closed)
        return;
    // Set before the wait, so that run() refuses new statements instead of queueing them behind
    // the closing job.
    m_closed = true;
    // A thread that never started has run no job, so there is no connection to close.
    if (m_thread.isRunning()) {
        // Queued behind every statement already sent, so those still run; quitting from
        // inside the last job leaves nothing unprocessed in the thread's queue.
        QMetaObject::invokeMethod(
            m_worker,
            [worker = m_worker] {
                worker->closeConnection();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        m_thread.wait();
    }
    // Deleted only once the thread has ended or was never started, when no job can still be using
    // it.
    delete m_worker;
    m_worker = nullptr;
    Q_EMIT closed();
}

void AppDatabase::_dispatch(std::function<void(DatabaseWorker &)> job)
{
    if (!m_thread.isRunning())
        m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, job = std::move(job)] { worker->execute(job); },
        Qt::QueuedConnection);
}

void AppDatabase::_finishWithConnection(DatabaseWorker &worker, const std::function<void(sqlite3 *)> &job,
                                        const std::function<void(std::exception_ptr)> &fail)
{
    try {
        // connection() is called inside the try, so a failure to open the file reaches the
        // caller's future just like one thrown by the job.
        job(worker.connection());
    } catch (...) {
        fail(std::current_exception());
    }
}
