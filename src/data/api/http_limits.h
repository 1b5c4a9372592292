#pragma once

#include <QtGlobal>

#include <chrono>

/// What one client may ask of the REST API's connections.
struct HttpLimits
{
    /// A request's header block (request line and headers, up to the blank line).
    qint64 maxHeaderBytes = 64 * 1024;
    /// A request's body, announced by Content-Length or sent in chunks.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    /// A connection with no request in progress and every answer written is closed then.
    std::chrono::milliseconds idleTimeout{60'000};
    /// A request whose header block is not complete by then is dropped with its connection.
    std::chrono::milliseconds headerTimeout{30'000};
    /// After a refusal the client's further bytes are read and dropped this long at most, so
    /// it can read the refusal before the connection closes.
    std::chrono::milliseconds lingerTimeout{2'000};
    /// Connections open at once; further ones are closed as soon as they are accepted.
    int maxConnections = 256;
};
