#pragma once

struct sqlite3;

/// A transaction on the worker's connection inside one job: begun at construction, rolled
/// back at destruction unless committed. It lives within a single job, so it never spans a
/// co_await and no other statement runs inside it.
class SqlTransaction
{
public:
    /// BEGIN IMMEDIATE; throws DatabaseError on failure.
    explicit SqlTransaction(sqlite3 *db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    /// COMMIT; throws DatabaseError on failure (the destructor then rolls back).
    void commit();

private:
    sqlite3 *m_db;
    bool m_open = true;
};
