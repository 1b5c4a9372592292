#pragma once

#include "api/base64_file_reader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

/// Reads a file's Base64 pieces ahead of the socket on a thread pool: up to `depth` pieces
/// are read and encoded before they are asked for, and the pool thread goes straight on to
/// the next piece instead of waiting for the event loop to hand it one. So a piece is there
/// whenever the socket has room, and the socket does not wait for a round trip between the
/// threads. Used on the thread that makes it; the buffers of the pieces are made there too
/// (see Base64FileReader::next).
class Base64ReadAhead
{
public:
    /// Pieces read ahead at most. One is read while the socket sends the last: a second one
    /// gained nothing measurable and doubles what each of many open downloads holds.
    static constexpr int DefaultDepth = 1;

    /// Starts reading. `ready` is called on `context`'s thread when a piece that `take` did not
    /// find is there; never after this object is gone.
    Base64ReadAhead(QString path, qint64 size, QPointer<QThreadPool> pool, QObject *context,
                    std::function<void()> ready, int depth = DefaultDepth);
    /// Stops reading; a piece being read when it goes is dropped.
    ~Base64ReadAhead();
    Base64ReadAhead(const Base64ReadAhead &) = delete;
    Base64ReadAhead &operator=(const Base64ReadAhead &) = delete;

    /// The next piece, or nothing yet (then `ready` follows). After the last piece or a
    /// failure nothing more is read.
    std::optional<Base64FileReader::Piece> take();

    const QString &path() const { return m_path; }

private:
    struct Shared;
    /// Starts a pool task unless one is at work; with the mutex held.
    void _startReading();
    static void _read(const std::shared_ptr<Shared> &shared);

    QString m_path;
    QPointer<QThreadPool> m_pool;
    /// Shared with the pool task, which may outlive this object.
    std::shared_ptr<Shared> m_shared;
};
