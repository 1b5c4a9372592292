#include "peers/vdds/exchange_queue.h"

#include <QCoroSignal>

QCoro::Task<> ExchangeQueue::acquire(QString key)
{
    // Every waiter wakes at each release and the first in connection order takes the key;
    // the others wait again behind it, so the order of arrival is kept.
    while (m_held.contains(key))
        co_await qCoro(this, &ExchangeQueue::released);
    m_held.insert(key);
}

void ExchangeQueue::release(const QString &key)
{
    if (m_held.remove(key))
        Q_EMIT released(key);
}
