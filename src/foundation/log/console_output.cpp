/*
 * Hands lines one by one to a writer function, standard output by default.
 */
#include "foundation/log/console_output.h"

#include <cstdio>

// Calling an empty std::function throws, so it is replaced here.
ConsoleOutput::ConsoleOutput(Writer writer)
    : m_writer(writer ? std::move(writer) : Writer(&ConsoleOutput::writeToStdout))
{
}

Result<void> ConsoleOutput::write(const QStringList &lines)
{
    for (const QString &line : lines)
        m_writer(line);
    return Ok();
}

void ConsoleOutput::writeToStdout(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    // Flushed per line, so output shows at once even when stdout is buffered.
    std::fflush(stdout);
}
