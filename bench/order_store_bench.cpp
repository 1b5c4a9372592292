// The order store with 10,000 orders: storing them, reading one state, and how long a
// watching screen waits for its new list after one order changed.

#include "foundation/platform/local_time_zone.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "store/repositories/patient_repository_impl.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int orderCount = 10'000;

/// A fresh database file with one imaging system.
class Store
{
public:
    // The system is stored before the constructor returns, under the same bvs value that order()
    // puts into its orders.
    Store()
        : m_path(m_dir.filePath(QStringLiteral("lumora4.db")))
        , m_database([path = m_path] { return path; })
        , m_repository(&m_database.patientDao())
    {
        PartialSystem system;
        system.pkUuid = QStringLiteral("bench-system");
        system.bvs = QStringLiteral("ROENTGEN");
        system.name = QStringLiteral("Röntgen");
        QCoro::waitFor(m_database.systemDao().upsert(system));
    }

    static NewPatient order(int number)
    {
        NewPatient patient;
        patient.bvs = QStringLiteral("ROENTGEN");
        patient.patid = QString::number(number);
        patient.lastname = QStringLiteral("Muster%1").arg(number);
        patient.firstname = QStringLiteral("Erika");
        // Birthdays repeat after 20,000 numbers, so the 10,000 orders of a run all get different
        // ones.
        patient.birthday = QDateTime(QDate(1970, 1, 1).addDays(number % 20000), QTime(0, 0));
        patient.date = QDateTime::currentDateTime();
        patient.hinweis = QStringLiteral("Bitte OPG anfertigen");
        patient.imagetype = QStringLiteral("OPG");
        patient.makemmos = 0;
        return patient;
    }

    /// Stores the orders one after another, each awaited as the REST handler does.
    std::vector<QString> fill(int count)
    {
        // Keys are kept in order of creation, so keys[i] belongs to order(i).
        std::vector<QString> keys;
        keys.reserve(count);
        for (int i = 0; i < count; ++i)
            keys.push_back(QCoro::waitFor(m_repository.create(order(i))));
        return keys;
    }

    AppDatabase &database() { return m_database; }
    PatientRepositoryImpl &repository() { return m_repository; }

private:
    // The order of these members matters: each is built from the one before it, and destruction in
    // reverse removes the directory last.
    QTemporaryDir m_dir;
    QString m_path;
    AppDatabase m_database;
    PatientRepositoryImpl m_repository;
};

void insertOrders(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets an empty store; building it and tearing it down happen with the
        // clock paused, so only the inserts are timed.
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->fill(orderCount));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    // kIsRate divides the total by the measured time: 10,000 orders in 4 s show as 2,500 per
    // second.
    state.counters["orders/s"] = benchmark::Counter(double(orderCount) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void getByState(benchmark::State &state)
{
    Store store;
    // Filling and updating happen before the loop over state and so stay outside the measured
    // time.
    const std::vector<QString> keys = store.fill(orderCount);
    // One order in five is ready for the PVS; the query returns those 2,000.
    for (size_t i = 0; i < keys.size(); i += 5)
        QCoro::waitFor(store.repository().updateState(keys[i], PatientState::mmoexportReady));
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = QCoro::waitFor(store.repository().getByState(PatientState::mmoexportReady)).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

void watchRedelivery(benchmark::State &state)
{
    Store store;
    const std::vector<QString> keys = store.fill(orderCount);
    QObject context;
    // The callback holds references to both counters, so they are declared before the subscription
    // and outlive it.
    int deliveries = 0;
    qsizetype rows = 0;
    WatchSubscription subscription = store.database().patientDao().watchAllIncludingHidden(
        &context, [&deliveries, &rows](QList<Patient> list) {
            ++deliveries;
            rows = list.size();
        });
    // The first list is awaited here so that the first round cannot mistake it for the answer to
    // its own change.
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    int round = 0;
    for (auto _ : state) {
        // Read before the write, because the new list may already arrive while waitFor runs the
        // event loop. Read afterwards, the count would include it, and the loop below would wait
        // for another delivery.
        const int before = deliveries;
        ++round;
        // Starts at the second key and wraps around, so round 10,000 takes keys[0]. The round
        // number in the text makes every write a real change.
        const QString key = keys[size_t(round) % keys.size()];
        QCoro::waitFor(store.repository().setError(key, QStringLiteral("error %1").arg(round)));
        while (deliveries == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["rows"] = double(rows);
}

} // namespace

// One iteration already stores 10,000 orders, so it is not repeated. Real time is used so that
// waiting counts as well as CPU time.
BENCHMARK(insertOrders)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(getByState)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(watchRedelivery)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // As the application does at start.
    LocalTimeZone::loadOnce();
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argv; what remains is unknown to it and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
