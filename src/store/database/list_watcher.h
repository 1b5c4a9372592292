#pragma once

#include "store/database/app_database.h"
#include "store/database/stream_watcher.h"

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

/// A watch stream of one query over one table: runs the query at once and again after
/// every statement that changed the table, and hands each whole result list (or the
/// failure of the query) to the subscriber. Changes that arrive while a query is in
/// flight are coalesced into one more run. Lives on the subscriber's thread as a child
/// of the subscriber's context object.
template <typename T>
class ListWatcher final : public StreamWatcher
{
public:
    using Query = std::function<QList<T>(sqlite3 *)>;
    using ListHandler = std::function<void(QList<T>)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    ListWatcher(AppDatabase *database, QString table, Query query, ListHandler onList,
                ErrorHandler onError, QObject *context)
        : StreamWatcher(context)
        , m_database(database)
        , m_table(std::move(table))
        , m_query(std::move(query))
        , m_onList(std::move(onList))
        , m_onError(std::move(onError))
        , m_future(new QFutureWatcher<QList<T>>(this))
    {
        QObject::connect(m_future, &QFutureWatcherBase::finished, this, [this] { _deliver(); });
        QObject::connect(database, &AppDatabase::tablesChanged, this, [this](const QStringList &tables) {
            if (tables.contains(m_table))
                _refresh();
        });
        QObject::connect(database, &AppDatabase::closed, this, [this] { m_ended = true; });
        _refresh();
    }

private:
    void _refresh()
    {
        if (isCancelled() || m_ended || !m_database)
            return;
        if (m_inFlight) {
            m_stale = true;
            return;
        }
        m_inFlight = true;
        m_future->setFuture(m_database->run<QList<T>>(m_query));
    }

    void _deliver()
    {
        m_inFlight = false;
        if (isCancelled() || m_ended)
            return;
        std::optional<QList<T>> list;
        std::exception_ptr failure;
        try {
            list = m_future->future().result();
        } catch (...) {
            failure = std::current_exception();
        }
        beginDelivery();
        // A subscriber that throws must neither end the program (this runs in a slot) nor
        // keep the other subscribers from their deliveries; its stream stays open.
        try {
            if (list)
                m_onList(std::move(*list));
            else if (m_onError)
                m_onError(failure);
        } catch (...) {
            reportSubscriberFailure(m_table, std::current_exception());
        }
        if (!endDelivery())
            return;
        if (m_stale) {
            m_stale = false;
            _refresh();
        }
    }

    QPointer<AppDatabase> m_database;
    QString m_table;
    Query m_query;
    ListHandler m_onList;
    ErrorHandler m_onError;
    QFutureWatcher<QList<T>> *m_future;
    bool m_inFlight = false;
    bool m_stale = false;
    bool m_ended = false;
};
