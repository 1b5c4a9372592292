/*
 * Records exchanges under rising numbers, so key order is also starting order.
 */
#include "peers/vdds/exchanges_in_progress.h"

quint64 ExchangesInProgress::begin(QString orderId, QString exchange)
{
    const quint64 id = m_nextId++;
    m_running.insert(id, ExchangeInProgress{std::move(orderId), std::move(exchange), QString()});
    return id;
}

void ExchangesInProgress::setFile(quint64 id, QString filePath)
{
    // A number that has already ended is ignored, not entered again.
    const auto found = m_running.find(id);
    if (found != m_running.end())
        found->filePath = std::move(filePath);
}

void ExchangesInProgress::end(quint64 id)
{
    m_running.remove(id);
}
