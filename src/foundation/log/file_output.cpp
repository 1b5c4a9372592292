/*
 * Turns rendered entries into plain UTF-8 bytes and queues them on a FileSink, which init() must
 * have opened before write() can succeed.
 */
#include "foundation/log/file_output.h"

FileOutput::FileOutput(QString file)
    : m_file(std::move(file))
{
}

Result<void> FileOutput::init()
{
    // A repeated call keeps the open sink.
    if (m_sink)
        return Ok();
    auto sink = FileSink::open(m_file);
    if (sink.isErr())
        return Err(sink.error());
    m_sink = std::move(sink).value();
    return Ok();
}

Result<void> FileOutput::write(const QStringList &lines)
{
    if (!m_sink)
        return Err(AppError(QStringLiteral("Log file %1 is not open").arg(m_file)));
    // The lines are joined first, so that an entry enters the queue as one piece.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += stripAnsi(line).toUtf8() + '\n';
    // A failure of earlier bytes is known only now; this entry is still handed over.
    const auto failure = m_sink->takeFailure();
    m_sink->add(std::move(bytes));
    if (failure)
        return Err(AppError(*failure));
    return Ok();
}

void FileOutput::flush()
{
    if (m_sink)
        m_sink->flush();
}

QString FileOutput::stripAnsi(QString line)
{
    return line.remove(_ansi());
}

const QRegularExpression &FileOutput::_ansi()
{
    // Matches ESC, a bracket, digits or semicolons and one closing letter:
    // "ESC[38;5;12mtextESC[0m" becomes "text".
    static const QRegularExpression ansi(QStringLiteral("\\x1B\\[[0-9;]*[a-zA-Z]"));
    return ansi;
}
