#pragma once

#include "api/api_reply.h"
#include "api/api_request.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class SettingsService;

/// The first check in front of the router, for every route (public ones included): a
/// request is served only when its Host header names this machine directly: an IP
/// literal, "localhost", or the machine's own host name with or without its domain. A web
/// page cannot then reach Velmora through a DNS name of its own that resolves to this
/// machine (DNS rebinding) and read what it serves. A request without a Host header (an
/// HTTP/1.0 client) passes: a browser always names the host. A request that carries the configured
/// API key is exempt: a practice-management system may know the workstation under another
/// name, and a rebinding page cannot know the key.
class HostCheckMiddleware
{
public:
    /// `ownNames`: the names of this machine accepted in the Host header besides IP literals
    /// and "localhost", compared regardless of case.
    HostCheckMiddleware(SettingsService *settings, QStringList ownNames);

    /// This machine's host name, its short form and the short form with the local domain.
    static QStringList machineNames();

    /// Nothing when the request may pass, else the 421 answer. Reads the settings only for
    /// a request whose Host is not accepted; a failed read is thrown.
    QCoro::Task<std::optional<ApiReply>> check(ApiRequest request);

    /// Whether the Host header value ("name", "name:port", "[v6]:port") is accepted.
    bool acceptsHost(const QByteArray &value) const;

    static ApiReply misdirected();

private:
    SettingsService *m_settings;
    QStringList m_ownNames;
};
