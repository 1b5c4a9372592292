#pragma once

#include "foundation/errors/result.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

/// What a look at the update feed found.
struct UpdateCheck
{
    QString currentVersion;
    QString latestVersion;
    /// Where the newer version can be fetched; empty when none is offered.
    QUrl downloadUrl;
    bool updateAvailable = false;
};

/// The platform's auto-updater: reads an update feed, on a schedule and on request, and
/// reports whether a newer version is offered. Installing is left to the platform's own
/// installer; nothing downloaded is run here.
class AutoUpdater
{
public:
    virtual ~AutoUpdater() = default;

    virtual void setFeedUrl(QUrl feedUrl) = 0;
    /// Checks the feed every `interval` from now on; the first check may come sooner.
    virtual void setScheduledCheckInterval(std::chrono::seconds interval) = 0;
    virtual QCoro::Task<Result<UpdateCheck>> checkNow() = 0;
};
