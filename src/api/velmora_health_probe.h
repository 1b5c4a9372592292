#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <chrono>

/// Tells whether the program holding a local port is another Velmora: several Windows users
/// signed in at one workstation each start their own, and only the first gets the API port.
/// It asks the port's health endpoint, which answers without the API key.
class VelmoraHealthProbe
{
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{2000};

    VelmoraHealthProbe() = delete;

    /// Whether GET http://127.0.0.1:`port`/api/v1/health answers as Velmora's health endpoint
    /// does within `timeout`; false for no answer, a refused connection or any other answer.
    static QCoro::Task<bool> answersOn(quint16 port, std::chrono::milliseconds timeout = DefaultTimeout);

    /// Whether a health answer's status and body are those of Velmora's health endpoint: a
    /// JSON object with "status" "ok", a "version" and a "timestamp".
    static bool isVelmoraHealth(int status, const QByteArray &body);
};
