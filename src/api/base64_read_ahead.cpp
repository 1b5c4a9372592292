#include "api/base64_read_ahead.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <utility>

struct Base64ReadAhead::Shared
{
    Shared(QString path, qint64 size, QObject *context, std::function<void()> ready)
        : reader(std::move(path), size)
        , context(context)
        , ready(std::move(ready))
    {
    }

    /// Read only by the pool task, of which at most one is at work (`reading`).
    Base64FileReader reader;
    QMutex mutex;
    // The members below are guarded by the mutex.
    /// Empty buffers for the next pieces, made on the event loop's thread.
    std::deque<QByteArray> buffers;
    std::deque<Base64FileReader::Piece> pieces;
    bool reading = false;
    /// The last piece or a failure is read.
    bool done = false;
    /// `take` found nothing: the next piece read is announced.
    bool waiting = false;
    /// Null once the owner is gone.
    QObject *context;
    std::function<void()> ready;
};

Base64ReadAhead::Base64ReadAhead(QString path, qint64 size, QPointer<QThreadPool> pool, QObject *context,
                                 std::function<void()> ready, int depth)
    : m_path(path)
    , m_pool(std::move(pool))
    , m_shared(std::make_shared<Shared>(std::move(path), size, context, std::move(ready)))
{
    QMutexLocker lock(&m_shared->mutex);
    for (int i = 0; i < depth; ++i)
        m_shared->buffers.emplace_back(Base64FileReader::TextBytes, Qt::Uninitialized);
    _startReading();
}

Base64ReadAhead::~Base64ReadAhead()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->context = nullptr;
    m_shared->done = true;
    // Freed now, not when a pool task at work lets go of them.
    m_shared->pieces.clear();
    m_shared->buffers.clear();
}

std::optional<Base64FileReader::Piece> Base64ReadAhead::take()
{
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->pieces.empty()) {
        m_shared->waiting = true;
        return std::nullopt;
    }
    Base64FileReader::Piece piece = std::move(m_shared->pieces.front());
    m_shared->pieces.pop_front();
    if (!m_shared->done) {
        // The piece's buffer goes to the socket; a new one takes its place.
        m_shared->buffers.emplace_back(Base64FileReader::TextBytes, Qt::Uninitialized);
        _startReading();
    }
    return piece;
}

void Base64ReadAhead::_startReading()
{
    if (m_shared->reading || m_shared->done || m_shared->buffers.empty())
        return;
    if (!m_pool) {
        m_shared->done = true;
        m_shared->pieces.push_back({{}, false, QStringLiteral("the server has stopped")});
        return;
    }
    m_shared->reading = true;
    m_pool->start([shared = m_shared] { _read(shared); });
}

void Base64ReadAhead::_read(const std::shared_ptr<Shared> &shared)
{
    QMutexLocker lock(&shared->mutex);
    while (!shared->done && !shared->buffers.empty()) {
        QByteArray text = std::move(shared->buffers.front());
        shared->buffers.pop_front();
        lock.unlock();
        Base64FileReader::Piece piece = shared->reader.next(std::move(text));
        lock.relock();
        if (!shared->context)
            break; // the owner is gone; the piece is dropped
        shared->done = piece.last || !piece.error.isEmpty();
        shared->pieces.push_back(std::move(piece));
        if (std::exchange(shared->waiting, false))
            QMetaObject::invokeMethod(shared->context, shared->ready, Qt::QueuedConnection);
    }
    shared->reading = false;
}
