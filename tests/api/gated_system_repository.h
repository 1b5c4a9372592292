/*
 * Lets a test hold getActive at a point it controls: the call raises entered, suspends on the
 * opened signal and resumes once open() emits it, while the other operations finish at once with
 * empty or zero results.
 */
#pragma once

#include "domain/repositories/i_system_repository.h"

#include <QCoroSignal>
#include <QObject>

#include <stdexcept>

namespace api_testing {

/// Systems whose `getActive` waits until the test opens the gate, then answers or fails.
class GatedSystemRepository : public QObject, public ISystemRepository
{
    Q_OBJECT

public:
    bool entered = false;
    bool fail = false;

    void open() { Q_EMIT opened(); }

    QCoro::Task<QList<System>> getActive() override
    {
        entered = true;
        // An emission nobody awaits is not remembered, so open() must come after entered is true;
        // fail is read only after the wake-up and can still be set while the call waits.
        co_await qCoro(this, &GatedSystemRepository::opened);
        if (fail)
            throw std::runtime_error("store unavailable");
        System system;
        system.bvs = QStringLiteral("SLOW");
        system.name = QStringLiteral("Slow");
        co_return QList<System>{system};
    }
    QCoro::Task<QList<System>> getAll() override { co_return {}; }
    QCoro::Task<std::optional<System>> getByBvs(QString) override { co_return std::nullopt; }
    QCoro::Task<qint64> upsert(PartialSystem) override { co_return 0; }
    QCoro::Task<> remove(QString) override { co_return; }

Q_SIGNALS:
    void opened();
};


} // namespace api_testing
