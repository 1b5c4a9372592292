#pragma once

#include <QObject>
#include <QString>

#include <exception>

/// The part of a watch stream that its subscription handle controls.
class StreamWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Stops deliveries at once and disposes of the watcher.
    void cancel();

protected:
    bool isCancelled() const { return m_cancelled; }
    /// Brackets a call of the subscriber's callbacks, which may cancel the stream.
    void beginDelivery() { m_delivering = true; }
    /// Ends the bracket; false when the watcher was cancelled meanwhile and must not be touched.
    bool endDelivery();
    /// Logs a failure that escaped a subscriber's callback, at error level.
    static void reportSubscriberFailure(const QString &table, const std::exception_ptr &failure);

private:
    bool m_cancelled = false;
    bool m_delivering = false;
};
