#pragma once

#include <QObject>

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

private:
    bool m_cancelled = false;
    bool m_delivering = false;
};
