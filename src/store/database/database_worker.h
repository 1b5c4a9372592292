#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

struct sqlite3;

/// Lives on the database thread and owns the only SQLite connection. Opens the file on
/// first use (creating the schema of a new file) and reports the tables that each job
/// changed. Used only by AppDatabase.
class DatabaseWorker : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseWorker(std::function<QString()> pathProvider);
    ~DatabaseWorker() override;

    /// The open connection; opens it on first use. Throws the opening failure; the next
    /// call tries to open the file again, so while the opening fails every statement fails.
    sqlite3 *connection();
    /// Runs one job, then announces the tables it changed.
    void execute(const std::function<void(DatabaseWorker &)> &job);
    /// Closes the connection; later jobs fail.
    void closeConnection();

Q_SIGNALS:
    /// Tables changed by the last job (emitted on the database thread).
    void tablesChanged(const QStringList &tables);

private:
    void _open();
    static void _onUpdate(void *self, int operation, const char *database, const char *table,
                          long long rowId);

    std::function<QString()> m_pathProvider;
    sqlite3 *m_db = nullptr;
    bool m_closed = false;
    QSet<QString> m_changedTables;
};
