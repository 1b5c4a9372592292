#pragma once

#include "foundation/errors/result.h"

#include <QStringList>

/// A destination of rendered log entries (console, file).
class LogOutput
{
public:
    virtual ~LogOutput() = default;

    /// Prepares the output before the first entry; a failure stops the pipeline's set-up.
    virtual Result<void> init() { return Ok(); }
    /// Writes the lines of one rendered entry; Err when the destination failed. What a
    /// writer of a foreign kind throws is caught by the pipeline as well.
    virtual Result<void> write(const QStringList &lines) = 0;
    /// Blocks until everything handed over so far has reached its destination.
    virtual void flush() {}
};
