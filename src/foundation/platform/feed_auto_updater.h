#pragma once

#include "foundation/platform/auto_updater.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QTimer;

/// An auto-updater that fetches a small JSON feed over HTTP(S),
/// {"version": "1.2.0", "url": "https://…/Velmora-1.2.0.msi"}, and compares its version with
/// the running one. Every successful check is published as `checked`; the outcome of every
/// scheduled check is logged.
class FeedAutoUpdater : public QObject, public AutoUpdater
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds DefaultTransferTimeout{30};
    /// How long after the schedule is set the first check comes (then one every interval).
    static constexpr std::chrono::minutes DefaultFirstCheckDelay{5};

    explicit FeedAutoUpdater(QString currentVersion,
                             std::chrono::milliseconds transferTimeout = DefaultTransferTimeout,
                             std::chrono::milliseconds firstCheckDelay = DefaultFirstCheckDelay,
                             QObject *parent = nullptr);
    ~FeedAutoUpdater() override;

    void setFeedUrl(QUrl feedUrl) override;
    void setScheduledCheckInterval(std::chrono::seconds interval) override;
    QCoro::Task<Result<UpdateCheck>> checkNow() override;

    QUrl feedUrl() const { return m_feedUrl; }
    /// Whether the network stack has been set up, which the first check does.
    bool hasNetwork() const { return m_network != nullptr; }
    std::chrono::seconds scheduledCheckInterval() const { return m_interval; }

Q_SIGNALS:
    void checked(const UpdateCheck &result);

private:
    QCoro::Task<> _scheduledCheck();
    QNetworkAccessManager *_network();
    Result<UpdateCheck> _parseFeed(const QByteArray &body) const;

    QString m_currentVersion;
    std::chrono::milliseconds m_transferTimeout;
    std::chrono::milliseconds m_firstCheckDelay;
    QUrl m_feedUrl;
    std::chrono::seconds m_interval{0};
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QTimer> m_timer;
    bool m_checking = false;
};
