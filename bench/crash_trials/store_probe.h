#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;

/// Reads the order store file directly with SQLite while Velmora is not running: the
/// integrity check after a kill and the rows the trials compare against what the imaging
/// systems sent.
class StoreProbe
{
public:
    struct ImageRow
    {
        QString orderUuid;
        QString patid;
        QString orderState;
        QString mmoid;
        std::optional<QString> filePath;
    };

    struct Order
    {
        QString uuid;
        QString patid;
        QString state;
    };

    explicit StoreProbe(QString databasePath);
    ~StoreProbe();

    StoreProbe(const StoreProbe &) = delete;
    StoreProbe &operator=(const StoreProbe &) = delete;

    /// Empty when the file opened; otherwise what went wrong.
    QString openError() const { return m_openError; }

    /// The lines of `PRAGMA integrity_check` ("ok" alone when the file is sound).
    QStringList integrityCheck();
    QList<Order> orders();
    QList<ImageRow> imageRows();
    /// Runs statements that return nothing; the error text, empty on success.
    QString execute(const QString &sql);

private:
    /// Every row of a query, each as its columns' texts (none for NULL).
    QList<QList<std::optional<QString>>> _rows(const char *sql);

    sqlite3 *m_db = nullptr;
    QString m_openError;
};
