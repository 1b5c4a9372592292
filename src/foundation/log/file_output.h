#pragma once

#include "foundation/log/file_sink.h"
#include "foundation/log/log_output.h"

#include <QRegularExpression>

#include <memory>

/// Appends rendered entries to the log file: colour codes removed, one line per line
/// break, UTF-8. The bytes go to a background sink, so writing never waits for the disk.
class FileOutput : public LogOutput
{
public:
    explicit FileOutput(QString file);

    /// Opens the sink on the file, creating the file if missing.
    Result<void> init() override;
    /// Err when the file is not open, or, after handing the lines over, when the sink has
    /// failed to write earlier lines since the last call.
    Result<void> write(const QStringList &lines) override;
    void flush() override;

    /// `line` without any ANSI escape sequence.
    static QString stripAnsi(QString line);

private:
    static const QRegularExpression &_ansi();

    QString m_file;
    std::unique_ptr<FileSink> m_sink;
};
