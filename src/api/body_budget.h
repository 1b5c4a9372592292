#pragma once

#include <QtGlobal>

/// The request-body bytes that all connections of the REST API may hold at once. The HTTP
/// module keeps every body whole in memory, so a connection takes its share before it lets
/// body bytes in and gives it back once the body is gone; a body that does not fit is turned
/// away instead of held. Used on the event loop's thread only.
class BodyBudget
{
public:
    explicit BodyBudget(qint64 capacity);

    /// Takes `bytes` when they fit beside what is taken; false (taking nothing) when not.
    bool take(qint64 bytes);
    /// Gives back bytes taken earlier.
    void giveBack(qint64 bytes);

    qint64 inUse() const { return m_inUse; }
    qint64 capacity() const { return m_capacity; }

private:
    qint64 m_capacity;
    qint64 m_inUse = 0;
};
