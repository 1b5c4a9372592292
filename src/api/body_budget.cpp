/*
 * Keeps the count of taken bytes between zero and a fixed capacity.
 */
#include "api/body_budget.h"

#include <algorithm>

BodyBudget::BodyBudget(qint64 capacity)
    : m_capacity(std::max<qint64>(0, capacity))
{
}

bool BodyBudget::take(qint64 bytes)
{
    // Subtracting avoids the overflow that adding a huge `bytes` could cause.
    if (bytes < 0 || bytes > m_capacity - m_inUse)
        return false;
    m_inUse += bytes;
    return true;
}

void BodyBudget::giveBack(qint64 bytes)
{
    Q_ASSERT(bytes >= 0 && bytes <= m_inUse);
    m_inUse = std::clamp<qint64>(m_inUse - bytes, 0, m_capacity);
}
