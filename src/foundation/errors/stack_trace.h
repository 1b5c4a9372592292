#pragma once

#include <QStringList>

/// A captured call stack as readable frame texts, innermost frame first.
class StackTrace
{
public:
    StackTrace() = default;
    explicit StackTrace(QStringList frames);

    /// The stack of the caller. Frames of the capturing machinery itself are left out,
    /// and so are frames whose function name contains one of `omitMarkers`.
    static StackTrace current(const QStringList &omitMarkers = {});

    const QStringList &frames() const { return m_frames; }
    bool isEmpty() const { return m_frames.isEmpty(); }

    friend bool operator==(const StackTrace &, const StackTrace &) = default;

private:
    QStringList m_frames;
};
