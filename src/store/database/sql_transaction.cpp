#include "store/database/sql_transaction.h"

#include "store/database/sql_statement.h"

#include <sqlite3.h>

SqlTransaction::SqlTransaction(sqlite3 *db)
    : m_db(db)
{
    SqlStatement(db, "BEGIN IMMEDIATE").run();
}

SqlTransaction::~SqlTransaction()
{
    // A failed ROLLBACK leaves nothing to do: SQLite has then already ended the transaction.
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlTransaction::commit()
{
    SqlStatement(m_db, "COMMIT").run();
    m_open = false;
}
