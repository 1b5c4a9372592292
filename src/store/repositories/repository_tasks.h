#pragma once

#include <QCoroTask>
#include <QString>
#include <QUuid>

/// Small adapters between the DAOs' results and the repositories' interfaces. The DAO's task
/// is awaited inside a free coroutine, so nothing depends on the repository object after the
/// call returns.
namespace repository_tasks {

/// A new UUID version 4 key, lower case with hyphens.
inline QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline QCoro::Task<> discardCount(QCoro::Task<int> count)
{
    co_await std::move(count);
}

inline QCoro::Task<QString> insertAndReturnKey(QCoro::Task<qint64> insert, QString key)
{
    co_await std::move(insert);
    co_return key;
}

} // namespace repository_tasks
