#pragma once

#include "foundation/platform/blocking_io.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <memory>

namespace testing_support {

/// A file system that stalls on demand, as a share that stops answering: once armed, every
/// BlockingIo call whose name contains `match` waits on its pool thread until the gate opens.
class IoGate
{
public:
    explicit IoGate(QString match)
        : m_state(std::make_shared<State>())
    {
        m_state->match = std::move(match);
    }

    BlockingIo io() const
    {
        return BlockingIo([state = m_state](const QString &call) {
            if (!call.contains(state->match))
                return;
            QMutexLocker lock(&state->mutex);
            if (!state->armed)
                return;
            ++state->held;
            while (!state->open)
                state->wake.wait(&state->mutex);
        });
    }
    /// How many calls have been held so far.
    int held() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->held;
    }
    void arm()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->armed = true;
    }
    void open()
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->open = true;
        m_state->wake.wakeAll();
    }

private:
    struct State
    {
        QString match;
        QMutex mutex;
        QWaitCondition wake;
        int held = 0;
        bool armed = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace testing_support
