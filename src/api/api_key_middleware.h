#pragma once

#include "api/api_reply.h"
#include "api/api_request.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class SettingsService;

/// The key check in front of the router. Public paths pass unchanged. With an API key
/// configured, every other request needs the exact key in "x-api-key". Without a key
/// (protected mode) the other routes serve only loopback clients that name a loopback host
/// and send no cross-site Origin, so a web page cannot reach them through the browser.
class ApiKeyMiddleware
{
public:
    using PublicTest = std::function<bool(const QString &path)>;

    explicit ApiKeyMiddleware(SettingsService *settings, PublicTest isPublic = &ApiKeyMiddleware::isPublic);

    /// True for "/", "/status" and "/api/v1/health".
    static bool isPublic(const QString &path);

    /// Nothing when the request may pass, else the 401 answer. Reads the settings for every
    /// protected request so a changed key applies at once; a failed read is thrown.
    QCoro::Task<std::optional<ApiReply>> check(ApiRequest request);

    /// Compares in time that depends on the lengths only, not on where the texts differ.
    static bool keysEqual(const QByteArray &given, const QByteArray &expected);
    /// Loopback peer, loopback Host header, and no Origin or a loopback one.
    static bool isLocalRequest(const ApiRequest &request);

    static ApiReply unauthorized();

private:
    SettingsService *m_settings;
    PublicTest m_isPublic;
};
