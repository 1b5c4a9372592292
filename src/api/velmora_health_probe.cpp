/*
 * Sends one GET to the loopback address and judges the answer in two stages: a transport error
 * ends it first, then isVelmoraHealth() checks the status and the JSON body.
 */
#include "api/velmora_health_probe.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// A health answer is a few dozen bytes; anything much larger is not one.
constexpr qint64 MaxAnswerSize = 4096;

} // namespace

QCoro::Task<bool> VelmoraHealthProbe::answersOn(quint16 port, std::chrono::milliseconds timeout)
{
    // Declared before the reply, so the reply is destroyed first; the manager owns its replies and
    // would otherwise delete this one before the unique_ptr does.
    QNetworkAccessManager network;
    // The port is on this machine: a proxy of the environment must not answer for it.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/health").arg(port)));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // A redirect is not followed: its 3xx status reaches the check below and fails as not 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        co_return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A JSON object longer than the limit is cut short here, no longer parses and so counts as a
    // mismatch.
    co_return isVelmoraHealth(status, reply->read(MaxAnswerSize));
}

bool VelmoraHealthProbe::isVelmoraHealth(int status, const QByteArray &body)
{
    if (status != 200)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Malformed text gives a null document, which ends here too.
    if (!document.isObject())
        return false;
    const QJsonObject answer = document.object();
    return answer.value(QStringLiteral("status")).toString() == QLatin1String("ok")
        && answer.value(QStringLiteral("version")).isString()
        && answer.value(QStringLiteral("timestamp")).isString();
}
