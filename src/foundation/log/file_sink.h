#pragma once

#include "foundation/errors/result.h"

#include <QByteArray>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

/// An append-mode byte sink on a file. Bytes handed over are written by a background
/// thread in the order they were added, so adding never waits for the disk.
class FileSink
{
public:
    /// Opens `path` for appending, creating it if missing, and starts the writer thread.
    static Result<std::unique_ptr<FileSink>> open(const QString &path);

    /// Writes whatever is still queued, then stops the writer thread.
    ~FileSink();

    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    void add(QByteArray bytes);
    /// Blocks until every byte added so far has been handed to the operating system.
    void flush();
    /// The first write failure since the last call, if any.
    std::optional<QString> takeFailure();

private:
    explicit FileSink(const QString &path);
    void _run();

    QFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QByteArray> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    std::optional<QString> m_failure;
    std::thread m_thread;
};
