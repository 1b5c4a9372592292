#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

/// Gives freed memory back once the connections have been quiet for a while: every closed
/// connection restarts the wait, so a storm of connections costs one release after it ends.
class QuietMemoryRelease : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultQuietTime{2'000};

    explicit QuietMemoryRelease(std::function<void()> release, std::chrono::milliseconds quietTime = DefaultQuietTime,
                                QObject *parent = nullptr);

    void connectionClosed();

private:
    std::function<void()> m_release;
    QTimer m_quiet;
};
