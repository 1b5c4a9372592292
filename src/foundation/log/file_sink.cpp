/*
 * Decouples callers from the disk with a queue and one writer thread. The mutex guards the queue,
 * both flags and the stored failure; the file is written by the thread alone, outside the lock.
 */
#include "foundation/log/file_sink.h"

#include "foundation/platform/shared_file_open.h"

Result<std::unique_ptr<FileSink>> FileSink::open(const QString &path)
{
    std::unique_ptr<FileSink> sink(new FileSink(path));
    // Unbuffered: once the writer thread has written a batch, readers of the file see it.
    if (const Result<void> opened = SharedFileOpen::forAppending(sink->m_file, path); opened.isErr())
        return Err(AppError(QStringLiteral("Cannot open log file %1: %2").arg(path, opened.error().message())));
    // Started only once the file is open. The thread keeps the raw address, which stays valid when
    // the unique_ptr is moved to the caller.
    sink->m_thread = std::thread(&FileSink::_run, sink.get());
    return Ok(std::move(sink));
}

FileSink::FileSink(const QString &path)
    : m_file(path)
{
}

FileSink::~FileSink()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the thread cannot miss the wake-up between testing its condition
        // and going to sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FileSink::add(QByteArray bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(bytes));
    }
    m_wake.notify_one();
}

void FileSink::flush()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: _run clears it before the batch is written, and m_writing
    // covers that gap.
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

std::optional<QString> FileSink::takeFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, std::nullopt);
}

void FileSink::_run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Stopping alone does not end the loop; what is still queued is written first.
        if (m_queue.empty())
            return;
        QByteArray batch;
        for (const QByteArray &bytes : m_queue)
            batch += bytes;
        m_queue.clear();
        m_writing = true;
        // Unlocked during the write, so add() does not wait for the disk.
        lock.unlock();

        const qint64 written = m_file.write(batch);
        std::optional<QString> failure;
        if (written != batch.size()) {
            failure = QStringLiteral("Cannot write to log file %1: %2").arg(m_file.fileName(), m_file.errorString());
        }

        lock.lock();
        m_writing = false;
        // A later failure does not replace one that takeFailure() has not collected yet.
        if (failure && !m_failure)
            m_failure = std::move(failure);
        m_idle.notify_all();
    }
}
