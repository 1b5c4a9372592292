#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

/// Lets the exchanges of one imaging system run one after another, in the order in which
/// they asked; exchanges of different systems do not wait for each other.
class ExchangeQueue : public QObject
{
    Q_OBJECT

public:
    /// Completes when no other exchange holds `key`, and holds it. Each completed call is
    /// matched by one `release` of the same key. The queue must outlive the task.
    QCoro::Task<> acquire(QString key);
    /// Hands `key` to the next exchange waiting for it.
    void release(const QString &key);
    bool isHeld(const QString &key) const { return m_held.contains(key); }

Q_SIGNALS:
    void released(QString key);

private:
    QSet<QString> m_held;
};
