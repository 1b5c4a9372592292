#pragma once

#include "foundation/platform/auto_updater.h"

#include <QStringList>

namespace testing_support {

/// Records how the updater is configured; never goes on the network, every check fails.
class OfflineUpdater : public AutoUpdater
{
public:
    void setFeedUrl(QUrl feedUrl) override { calls.append(QStringLiteral("feed ") + feedUrl.toString()); }
    void setScheduledCheckInterval(std::chrono::seconds interval) override
    {
        calls.append(QStringLiteral("interval ") + QString::number(interval.count()));
    }
    QCoro::Task<Result<UpdateCheck>> checkNow() override { co_return Err(AppError(QStringLiteral("offline"))); }

    QStringList calls;
};

} // namespace testing_support
