#include "foundation/platform/feed_auto_updater.h"

#include "foundation/log/log_service.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>
#include <QVersionNumber>

#include <algorithm>

namespace {

// A feed is a few hundred bytes; anything much larger is not one.
constexpr qint64 MaxFeedSize = 64 * 1024;

} // namespace

FeedAutoUpdater::FeedAutoUpdater(QString currentVersion, std::chrono::milliseconds transferTimeout,
                                 std::chrono::milliseconds firstCheckDelay, QObject *parent)
    : QObject(parent)
    , m_currentVersion(std::move(currentVersion))
    , m_transferTimeout(transferTimeout)
    , m_firstCheckDelay(firstCheckDelay)
{
}

FeedAutoUpdater::~FeedAutoUpdater() = default;

QNetworkAccessManager *FeedAutoUpdater::_network()
{
    // Made on the first check, not at start: the network stack and the TLS libraries it
    // loads would otherwise stay in memory all day for a check that may come hours later.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void FeedAutoUpdater::setFeedUrl(QUrl feedUrl)
{
    m_feedUrl = std::move(feedUrl);
}

void FeedAutoUpdater::setScheduledCheckInterval(std::chrono::seconds interval)
{
    m_interval = interval;
    delete m_timer;
    if (interval.count() <= 0)
        return;
    // A workstation that is switched off every evening would never reach a full day of
    // uptime: the first check comes soon after start, then one every interval.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(std::min<std::chrono::milliseconds>(m_firstCheckDelay, interval));
    connect(m_timer, &QTimer::timeout, this, [this, interval] {
        m_timer->setSingleShot(false);
        m_timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
        m_timer->start();
        _scheduledCheck();
    });
    m_timer->start();
}

QCoro::Task<Result<UpdateCheck>> FeedAutoUpdater::checkNow()
{
    if (!m_feedUrl.isValid() || m_feedUrl.isEmpty())
        co_return Err(AppError(QStringLiteral("AutoUpdater: no update feed configured")));
    if (m_feedUrl.scheme() != QLatin1String("https") && m_feedUrl.scheme() != QLatin1String("http"))
        co_return Err(AppError(QStringLiteral("AutoUpdater: unsupported feed address ") + m_feedUrl.toString()));

    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    request.setMaximumRedirectsAllowed(3);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager owns the reply: it goes with the updater if that goes first.
    const QPointer<QNetworkReply> reply = _network()->get(request);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // Anything much larger than a feed is cut off as it arrives, not after it was buffered.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply = reply.data()](qint64 received, qint64) {
        if (received > MaxFeedSize) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    const QPointer<FeedAutoUpdater> self(this);
    co_await qCoro(reply.data()).waitForFinished();
    if (!self || !reply)
        co_return Err(AppError(QStringLiteral("AutoUpdater: stopped during the check")));
    if (reply->property("tooLarge").toBool())
        co_return Err(AppError(QStringLiteral("AutoUpdater: update feed too large")));
    if (reply->error() != QNetworkReply::NoError) {
        co_return Err(AppError(QStringLiteral("AutoUpdater: could not read the update feed %1: %2")
                                   .arg(m_feedUrl.toString(), reply->errorString())));
    }
    const QByteArray body = reply->read(MaxFeedSize + 1);
    if (body.size() > MaxFeedSize)
        co_return Err(AppError(QStringLiteral("AutoUpdater: update feed too large")));
    Result<UpdateCheck> result = _parseFeed(body);
    if (result.isOk())
        Q_EMIT checked(result.value());
    co_return result;
}

QCoro::Task<> FeedAutoUpdater::_scheduledCheck()
{
    // One check at a time; a slow feed must not pile up requests.
    if (m_checking)
        co_return;
    m_checking = true;
    const QPointer<FeedAutoUpdater> self(this);
    try {
        const Result<UpdateCheck> result = co_await checkNow();
        if (result.isErr()) {
            // Expected whenever the workstation is offline: one line, without a stack.
            LogService::w(QStringLiteral("AutoUpdater: scheduled check failed: ") + result.error().toString());
        } else if (result.value().updateAvailable) {
            LogService::i(QStringLiteral("AutoUpdater: version %1 available").arg(result.value().latestVersion));
        } else {
            LogService::i(QStringLiteral("AutoUpdater: up to date (%1)").arg(result.value().currentVersion));
        }
    } catch (...) {
        LogService::e(QStringLiteral("AutoUpdater: scheduled check failed"),
                      describeException(std::current_exception()), StackTrace::current());
    }
    if (self)
        self->m_checking = false;
}

Result<UpdateCheck> FeedAutoUpdater::_parseFeed(const QByteArray &body) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject())
        return Err(AppError(QStringLiteral("AutoUpdater: update feed is not a JSON object")));
    const QJsonObject feed = document.object();
    const QString latest = feed.value(QStringLiteral("version")).toString();
    const QVersionNumber latestNumber = QVersionNumber::fromString(latest);
    if (latestNumber.isNull())
        return Err(AppError(QStringLiteral("AutoUpdater: update feed names no version")));

    UpdateCheck check;
    check.currentVersion = m_currentVersion;
    check.latestVersion = latest;
    check.updateAvailable = QVersionNumber::compare(latestNumber, QVersionNumber::fromString(m_currentVersion)) > 0;
    const QUrl download(feed.value(QStringLiteral("url")).toString());
    // Only an address of the feed's own kind of transport is passed on.
    if (check.updateAvailable && download.isValid() && download.scheme() == m_feedUrl.scheme())
        check.downloadUrl = download;
    return Ok(check);
}
