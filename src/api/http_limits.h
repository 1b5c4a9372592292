#pragma once

#include <QtGlobal>

#include <chrono>

/// What clients may ask of the REST API's connections, one by one and all together.
struct HttpLimits
{
    /// A request's header block (request line and headers, up to the blank line).
    qint64 maxHeaderBytes = 64 * 1024;
    /// Header lines of one request; the HTTP module drops all of them beyond 100.
    int maxHeaderFields = 100;
    /// A request's body, announced by Content-Length or sent in chunks.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    /// A connection with no request in progress and every answer written is closed then.
    std::chrono::milliseconds idleTimeout{60'000};
    /// A request whose header block is not complete by then is dropped with its connection.
    std::chrono::milliseconds headerTimeout{30'000};
    /// A request body of which nothing arrives for this long is answered 408 and its budget
    /// given back.
    std::chrono::milliseconds bodyStallTimeout{10'000};
    /// When connections run out and none is idle, a request of which nothing has arrived for
    /// this long is answered 408 to make room (the one stalled longest).
    std::chrono::milliseconds stallYieldTime{1'000};
    /// After a refusal the connection stays open this long at most, reading nothing, so the
    /// client can read the refusal before the connection is closed.
    std::chrono::milliseconds lingerTimeout{2'000};
    /// Request bodies being received or held on all connections together; a request whose
    /// body would pass it is answered 503 before its body is read.
    qint64 bodyBudgetBytes = 128 * 1024 * 1024;
    /// The wait a 503 for a full body budget asks the client to keep (Retry-After).
    std::chrono::seconds retryAfter{2};
    /// What the system holds of a connection's arrived bytes before the client has to wait.
    /// A turn of the event loop reads at most this much from each connection, so a crowd of
    /// clients sending large bodies cannot hold up the answers of others for long.
    int receiveBufferBytes = 256 * 1024;
    /// Connections open at once. When they run out, the connection idle longest (no request
    /// in progress, every answer written) is closed for a new one, or else the request that
    /// has stalled longest gets 408 (see stallYieldTime); when neither is found, the new one
    /// is closed as soon as it is accepted.
    int maxConnections = 256;
    /// Answers written to a connection but not yet taken by its client; while more wait,
    /// the connection's further requests are not read (a client that pipelines requests
    /// without reading the answers would otherwise fill memory with them).
    qint64 maxUnsentBytes = 4 * 1024 * 1024;
};
