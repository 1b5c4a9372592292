/*
 * Decides, before a request is routed, whether it may pass or is answered with 401. Public paths
 * pass first; then the settings are read, and either the configured key is compared with the
 * request's header or, without a key, isLocalRequest judges peer, Host and Origin through the
 * loopback helpers. An empty optional means pass, so the caller has to stop at a reply.
 */
#include "api/api_key_middleware.h"

#include "workflow/settings_service.h"
#include "api/ordered_json.h"

#include <QHostAddress>
#include <QUrl>

namespace {

bool isLoopbackHostName(QString host)
{
    // A Host header keeps the brackets of an IPv6 address while QUrl::host() drops them;
    // QHostAddress parses the bare form.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Text that is no IP address gives a null address and is refused. Names are not looked up, so
    // "localhost" is the one name accepted.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// "name", "name:port", "[v6]" or "[v6]:port".
bool isLoopbackHostHeader(const QByteArray &value)
{
    QString host = QString::fromLatin1(value).trimmed();
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = host.left(close + 1);
    } else {
        // The last colon starts the port: "localhost:19812" becomes "localhost", while ":19812"
        // becomes empty and is refused below.
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0)
            host = host.left(colon);
    }
    return !host.isEmpty() && isLoopbackHostName(host);
}

bool isLoopbackOrigin(const QByteArray &value)
{
    const QUrl origin(QString::fromLatin1(value).trimmed(), QUrl::StrictMode);
    // An Origin of "null" has no scheme, so it ends here as not loopback.
    if (!origin.isValid() || (origin.scheme() != QLatin1String("http") && origin.scheme() != QLatin1String("https")))
        return false;
    return isLoopbackHostName(origin.host());
}

} // namespace

ApiKeyMiddleware::ApiKeyMiddleware(SettingsService *settings, PublicTest isPublic)
    : m_settings(settings)
    , m_isPublic(std::move(isPublic))
{
}

bool ApiKeyMiddleware::isPublic(const QString &path)
{
    // Exact paths only: a parameter of a protected route may itself be "health".
    return path == QLatin1String("/api/v1/health") || path == QLatin1String("/status") || path == QLatin1String("/");
}

QCoro::Task<std::optional<ApiReply>> ApiKeyMiddleware::check(ApiRequest request)
{
    if (m_isPublic(request.path))
        co_return std::nullopt;
    const Setting setting = co_await m_settings->get();
    // An empty stored key counts as no key; compared as a key, it would equal an empty header.
    if (!setting.apiKey || setting.apiKey->isEmpty()) {
        if (isLocalRequest(request))
            co_return std::nullopt;
        co_return unauthorized();
    }
    const std::optional<QByteArray> given = request.header(QByteArrayLiteral("x-api-key"));
    if (given && keysEqual(*given, setting.apiKey->toUtf8()))
        co_return std::nullopt;
    co_return unauthorized();
}

bool ApiKeyMiddleware::keysEqual(const QByteArray &given, const QByteArray &expected)
{
    const qsizetype length = std::max(given.size(), expected.size());
    // Missing bytes are read as 0 below, so a key followed by zero bytes would look equal without
    // this start value.
    unsigned difference = given.size() == expected.size() ? 0U : 1U;
    for (qsizetype i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        const auto b = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
        // OR keeps every difference found: 'c' ^ 'd' is 7, and no later equal byte can clear it.
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

bool ApiKeyMiddleware::isLocalRequest(const ApiRequest &request)
{
    if (!request.peerAddress.isLoopback())
        return false;
    const std::optional<QByteArray> host = request.header(QByteArrayLiteral("host"));
    if (!host || !isLoopbackHostHeader(*host))
        return false;
    const std::optional<QByteArray> origin = request.header(QByteArrayLiteral("origin"));
    return !origin || isLoopbackOrigin(*origin);
}

ApiReply ApiKeyMiddleware::unauthorized()
{
    return ApiReply::json(401, OrderedJson::object().insert(QStringLiteral("error"), QStringLiteral("Unauthorized")).toJson());
}
