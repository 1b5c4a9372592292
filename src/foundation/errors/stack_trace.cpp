/*
 * Captures the current call stack as texts and drops the frames a caller does not want to see.
 */
#include "foundation/errors/stack_trace.h"

#include "foundation/platform/call_stack.h"

#include <algorithm>

StackTrace::StackTrace(QStringList frames)
    : m_frames(std::move(frames))
{
}

StackTrace StackTrace::current(const QStringList &omitMarkers)
{
    // The one frame left out is this function's own.
    const QStringList captured = CallStack::capture(1);
    QStringList frames;
    for (const QString &frame : captured) {
        if (frame.trimmed().isEmpty())
            continue;
        // The marker is searched in the whole frame text, case-sensitively. An empty marker would
        // match every frame and leave an empty trace.
        const bool omitted = std::any_of(omitMarkers.cbegin(), omitMarkers.cend(),
                                         [&frame](const QString &marker) { return frame.contains(marker); });
        if (!omitted)
            frames << frame;
    }
    return StackTrace(std::move(frames));
}
