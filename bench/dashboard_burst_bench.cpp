// The dashboard ("Übersicht") under a burst of order changes, offscreen: 1,000 changes to the
// orders of the day written within about 2 s, as a run over many orders or a PVS posting a
// batch does. Counts the page's redraws and the store's deliveries and measures the event
// loop's turn times (how late a 5 ms probe timer fires), once with redraws on every delivery
// (redraw interval 0) and once with the default interval.
//   dashboard_burst_bench [ORDERS] [CHANGES]   (default: 200 1000)

#include "screen_bench_support.h"

#include "foundation/platform/local_time_zone.h"
#include "workflow/reachability_service.h"
#include "ui/widgets/theme.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "store/repositories/system_repository_impl.h"
#include "ui/features/home/home_screen.h"

#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto ProbeInterval = 5ms;
constexpr auto BurstLength = 2000ms;

/// How late a repeating timer fires: each gap beyond its interval is time the event loop was
/// busy with something else (one long turn or several).
class TurnProbe : public QObject
{
public:
    TurnProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeInterval);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_clock.isValid())
                m_lateness.push_back(static_cast<double>(m_clock.nsecsElapsed()) / 1e6
                                     - static_cast<double>(ProbeInterval.count()));
            m_clock.start();
        });
        m_timer.start();
    }

    double percentile(double share) const
    {
        if (m_lateness.empty())
            return 0;
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<size_t>(share * static_cast<double>(sorted.size() - 1));
        return std::max(0.0, sorted.at(at));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<double> m_lateness;
};

/// Writes `changes` error texts, round robin over the orders, spread evenly over the burst.
QCoro::Task<> burst(PatientDao *orders, int count, int changes)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < changes; ++i) {
        const auto due = BurstLength * i / changes;
        const auto now = std::chrono::milliseconds(clock.elapsed());
        if (due > now) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.setTimerType(Qt::PreciseTimer);
            wait.start(due - now);
            co_await wait;
        }
        QCoro::Task<int> write = orders->setError(QStringLiteral("order-%1").arg(i % count),
                                                  QStringLiteral("Gerät antwortet nicht (%1)").arg(i));
        co_await std::move(write);
    }
}

void measure(int count, int changes, std::chrono::milliseconds redrawInterval)
{
    QTemporaryDir dir;
    AppDatabase database([path = dir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    screen_bench::fill(database, count, false);
    // Not started: the burst is of orders, and no system's reachability changes during it.
    SystemRepositoryImpl systems(&database.systemDao());
    const ReachabilityService reachability(systems);
    HomeScreen screen(database.patientDao(), database.systemDao(), reachability, &QDateTime::currentDateTime,
                      HomeScreen::ClockInterval, redrawInterval);
    screen.resize(1280, 800);
    screen.show();
    int deliveries = 0;
    const WatchSubscription counting = database.patientDao().watchAll(
        &screen, [&deliveries](const QList<Patient> &) { ++deliveries; });
    screen_bench::spinUntil([&] { return deliveries > 0 && screen.redrawCount() > 0; });
    screen_bench::idle(500);

    const int redrawsBefore = screen.redrawCount();
    const int deliveriesBefore = deliveries;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = screen_bench::cpuSeconds();
    std::unique_ptr<TurnProbe> probe = std::make_unique<TurnProbe>();
    QCoro::waitFor(burst(&database.patientDao(), count, changes));
    const qint64 written = clock.elapsed();
    screen_bench::idle(static_cast<int>(2 * std::max<qint64>(redrawInterval.count(), 100)));
    const double cpu = screen_bench::cpuSeconds() - cpuBefore;
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;

    std::printf("redraw interval %4lld ms: %d changes in %lld ms, %d deliveries, %d redraws; "
                "event loop late by p50 %.1f ms, p99 %.1f ms, max %.1f ms; CPU %.0f %% of a core\n",
                static_cast<long long>(redrawInterval.count()), changes, static_cast<long long>(written),
                deliveries - deliveriesBefore, screen.redrawCount() - redrawsBefore, probe->percentile(0.5),
                probe->percentile(0.99), probe->percentile(1.0), 100.0 * cpu / wall);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    LocalTimeZone::loadOnce();
    QApplication application(argc, argv);
    Theme::apply(application);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int changes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    measure(count, changes, 0ms);
    measure(count, changes, HomeScreen::RedrawInterval);
    return 0;
}
