#pragma once

#include "foundation/log/log_output.h"

#include <functional>

/// Writes each rendered line, colour codes included, to the console at once.
class ConsoleOutput : public LogOutput
{
public:
    /// Receives one line without its line break.
    using Writer = std::function<void(const QString &line)>;

    /// Without a writer the lines go to standard output.
    explicit ConsoleOutput(Writer writer = {});

    Result<void> write(const QStringList &lines) override;

    /// Writes one line and a line break to standard output, UTF-8 encoded.
    static void writeToStdout(const QString &line);

private:
    Writer m_writer;
};
