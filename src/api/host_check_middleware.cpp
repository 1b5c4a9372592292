#include "api/host_check_middleware.h"

#include "foundation/platform/host_name.h"
#include "workflow/settings_service.h"
#include "api/api_key_middleware.h"
#include "api/ordered_json.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

// The host part of a Host header value, without port and brackets; empty when malformed.
QString hostOf(const QByteArray &value)
{
    QString host = QString::fromLatin1(value).trimmed();
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {};
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return {};
        return host.mid(1, close - 1);
    }
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // More than one colon is an IPv6 address without brackets, which Host does not allow.
        if (host.indexOf(QLatin1Char(':'), colon + 1) >= 0)
            return {};
        host = host.left(colon);
    }
    // "name." is the same DNS name as "name".
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

} // namespace

HostCheckMiddleware::HostCheckMiddleware(SettingsService *settings, QStringList ownNames)
    : m_settings(settings)
    , m_ownNames(std::move(ownNames))
{
}

QStringList HostCheckMiddleware::machineNames()
{
    const QString full = HostName::current();
    const QString shortName = full.section(QLatin1Char('.'), 0, 0);
    QStringList names{full, shortName};
    const QString domain = QHostInfo::localDomainName();
    if (!shortName.isEmpty() && !domain.isEmpty())
        names.append(shortName + QLatin1Char('.') + domain);
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

bool HostCheckMiddleware::acceptsHost(const QByteArray &value) const
{
    const QString host = hostOf(value);
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (!QHostAddress(host).isNull())
        return true;
    return m_ownNames.contains(host, Qt::CaseInsensitive);
}

QCoro::Task<std::optional<ApiReply>> HostCheckMiddleware::check(ApiRequest request)
{
    const std::optional<QByteArray> host = request.header(QByteArrayLiteral("host"));
    // Without a Host header (HTTP/1.0 allows that) no name can have been rebound: browsers
    // always send one.
    if (!host || acceptsHost(*host))
        co_return std::nullopt;
    const std::optional<QByteArray> given = request.header(QByteArrayLiteral("x-api-key"));
    if (given) {
        const Setting setting = co_await m_settings->get();
        if (setting.apiKey && !setting.apiKey->isEmpty()
            && ApiKeyMiddleware::keysEqual(*given, setting.apiKey->toUtf8()))
            co_return std::nullopt;
    }
    co_return misdirected();
}

ApiReply HostCheckMiddleware::misdirected()
{
    return ApiReply::json(
        421, OrderedJson::object().insert(QStringLiteral("error"), QStringLiteral("Misdirected Request")).toJson());
}
