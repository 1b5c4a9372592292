#pragma once

#include "store/database/database_error.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

struct sqlite3;
class DatabaseWorker;
class PatientDao;
class MmoDao;
class SystemDao;
class SettingsDao;

/// The order store file "lumora4.db". One background thread owns the only SQLite
/// connection and runs statements one at a time in arrival order; callers await the
/// results on their own thread. The file is opened (and a new file given its schema)
/// by the first statement, not at construction.
class AppDatabase : public QObject
{
    Q_OBJECT

public:
    /// Yields the path of the database file; called on the database thread when a statement
    /// needs the connection and none is open (once, unless opening fails).
    using ConnectionOpener = std::function<QString()>;

    static constexpr int schemaVersion = 2;

    explicit AppDatabase(ConnectionOpener openConnection, QObject *parent = nullptr);
    ~AppDatabase() override;

    /// The production opener: "lumora4.db" in the application data directory (created
    /// if missing).
    static ConnectionOpener applicationDataOpener();

    PatientDao &patientDao();
    SystemDao &systemDao();
    SettingsDao &settingsDao();
    MmoDao &mmoDao();

    /// Runs the remaining queued statements, closes the connection and ends the thread.
    /// Statements issued afterwards fail.
    void close();
    bool isClosed() const { return m_closed; }

    /// Queues `job` for the database thread; the future carries its result or the
    /// exception it (or opening the file) threw. For the data-access objects only.
    template <typename T>
    QFuture<T> run(std::function<T(sqlite3 *)> job);

    /// run() awaited as a task.
    template <typename T>
    QCoro::Task<T> execute(std::function<T(sqlite3 *)> job);

Q_SIGNALS:
    /// Tables whose rows were changed by a statement (delivered on this object's thread).
    void tablesChanged(const QStringList &tables);
    /// The database was closed; watch streams end.
    void closed();

private:
    void _dispatch(std::function<void(DatabaseWorker &)> job);
    static void _finishWithConnection(DatabaseWorker &worker, const std::function<void(sqlite3 *)> &job,
                                      const std::function<void(std::exception_ptr)> &fail);

    QThread m_thread;
    DatabaseWorker *m_worker;
    bool m_closed = false;
    std::unique_ptr<PatientDao> m_patientDao;
    std::unique_ptr<SystemDao> m_systemDao;
    std::unique_ptr<SettingsDao> m_settingsDao;
    std::unique_ptr<MmoDao> m_mmoDao;
};

template <typename T>
QFuture<T> AppDatabase::run(std::function<T(sqlite3 *)> job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    if (m_closed) {
        promise->setException(std::make_exception_ptr(DatabaseError(QStringLiteral("The database is closed"))));
        promise->finish();
        return future;
    }
    _dispatch([promise, job = std::move(job)](DatabaseWorker &worker) {
        _finishWithConnection(
            worker,
            [&promise, &job](sqlite3 *db) {
                if constexpr (std::is_void_v<T>)
                    job(db);
                else
                    promise->addResult(job(db));
            },
            [&promise](std::exception_ptr failure) { promise->setException(failure); });
        promise->finish();
    });
    return future;
}

template <typename T>
QCoro::Task<T> AppDatabase::execute(std::function<T(sqlite3 *)> job)
{
    QFuture<T> future = run<T>(std::move(job));
    if constexpr (std::is_void_v<T>)
        co_await future;
    else
        co_return co_await future;
}
