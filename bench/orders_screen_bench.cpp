// The orders page over a store of 5,000 and 10,000 orders, offscreen: time to the first
// painted list, time from one setError to the repainted card, time to apply a system filter,
// the page's resident memory, and the CPU the stepper pulse takes with 10 pulsing cards in view.
//   orders_screen_bench [ORDERS...]   (default: 5000 10000)

#include "core/platform/local_time_zone.h"
#include "core/widgets/theme.h"
#include "data/database/app_database.h"
#include "data/database/daos/patient_dao.h"
#include "data/database/daos/system_dao.h"
#include "features/orders/order_list_view.h"
#include "features/orders/patients_list_model.h"
#include "features/orders/patients_list_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

const char *const States[] = {"PATDATIMPORT", "MMOINFEXPORT", "MMOINFEXPORT_READY", "MMOEXPORT_READY", "DONE"};

/// Counts paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

/// Runs the event loop until the condition holds, checking it after each batch of events and
/// at least every 5 ms; the thread sleeps while there is nothing to do.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// Runs the event loop for `ms` milliseconds without looking at anything.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void fill(AppDatabase &database, int count, bool allPulsing)
{
    for (const char *bvs : {"XRAY1", "XRAY2", "SIDEXIS"}) {
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-") + QLatin1String(bvs);
        system.bvs = QString::fromLatin1(bvs);
        system.name = QStringLiteral("System ") + QLatin1String(bvs);
        system.bvsInterface = QLatin1String(bvs) == QLatin1String("SIDEXIS") ? QStringLiteral("SLIDA")
                                                                             : QStringLiteral("VDDS");
        QCoro::waitFor(database.systemDao().upsert(system));
    }
    const QDateTime now = QDateTime::currentDateTime();
    QFuture<int> done = database.run<int>([count, allPulsing, now](sqlite3 *db) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            PartialPatient order;
            order.pkUuid = QStringLiteral("order-%1").arg(i);
            order.state = QString::fromLatin1(allPulsing ? "MMOINFEXPORT" : States[i % 5]);
            order.bvs = QString::fromLatin1(i % 3 == 0 ? "XRAY1" : i % 3 == 1 ? "XRAY2" : "SIDEXIS");
            order.patid = QString::number(100000 + i);
            order.lastname = QStringLiteral("Muster%1").arg(i);
            order.firstname = QStringLiteral("Erika");
            order.birthday = QDateTime(QDate(1970, 1, 1).addDays(i % 20000), QTime(0, 0));
            order.hinweis = QStringLiteral("Bitte OPG anfertigen");
            order.imagetype = QStringLiteral("OPG");
            if (!allPulsing && i % 7 == 0)
                order.errortext = QStringLiteral("[STAGE1_TIMEOUT] PATDATIMPORT timeout");
            order.createdAt = now.addSecs(-60LL * i);
            order.hidden = false;
            order.pregnancy = false;
            PatientDao::insertRow(db, order);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return 0;
    });
    done.waitForFinished();
}

PatientsListScreen::Dependencies dependencies(AppDatabase &database)
{
    PatientsListScreen::Dependencies result;
    result.patientDao = &database.patientDao();
    result.systemDao = &database.systemDao();
    result.processingRunning = true;
    return result;
}

void measure(int count)
{
    QTemporaryDir dir;
    AppDatabase database([path = dir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    fill(database, count, false);

    const long rssBefore = residentKiB();
    QElapsedTimer clock;
    clock.start();
    auto screen = std::make_unique<PatientsListScreen>(dependencies(database));
    screen->resize(1280, 800);
    PaintCounter viewportPaints;
    screen->listView()->viewport()->installEventFilter(&viewportPaints);
    screen->show();
    const bool painted = spinUntil([&] { return screen->model()->rowCount() == count && viewportPaints.paints > 0; });
    const qint64 firstPaint = clock.elapsed();
    const long rssAfter = residentKiB();

    // One setError on a card in view until that card was painted again.
    const int row = 1;
    const QString key = screen->model()->order(row).pkUuid;
    idle(300); // let the first deliveries settle
    const int paintsBefore = viewportPaints.paints;
    clock.restart();
    auto write = database.patientDao().setError(key, QStringLiteral("Gerät antwortet nicht"));
    const bool repainted = spinUntil([&] {
        return screen->model()->order(row).errortext == QStringLiteral("Gerät antwortet nicht")
               && viewportPaints.paints > paintsBefore;
    });
    const qint64 errorToPaint = clock.elapsed();
    QCoro::waitFor(std::move(write));

    // The filter: picking a system until the list was painted with it.
    const int paintsBeforeFilter = viewportPaints.paints;
    clock.restart();
    Q_EMIT screen->filterBox()->activated(1);
    const bool filtered = spinUntil([&] { return viewportPaints.paints > paintsBeforeFilter; });
    const qint64 filterToPaint = clock.elapsed();

    std::printf("%6d orders: first paint %lld ms%s; setError to repainted card %lld ms%s; filter %lld ms%s; "
                "page memory %ld KiB\n",
                count, static_cast<long long>(firstPaint), painted ? "" : " (TIMEOUT)",
                static_cast<long long>(errorToPaint), repainted ? "" : " (TIMEOUT)",
                static_cast<long long>(filterToPaint), filtered ? "" : " (TIMEOUT)", rssAfter - rssBefore);
    std::fflush(stdout);
}

void measurePulse(int count)
{
    QTemporaryDir dir;
    AppDatabase database([path = dir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    fill(database, count, true);
    PatientsListScreen screen(dependencies(database));
    // Tall enough for 10 cards of one height.
    screen.resize(1280, 10 * 117 + 160);
    screen.show();
    spinUntil([&] { return screen.model()->rowCount() == count; });
    idle(500);
    int visible = 0;
    for (int row = 0; row < count; ++row) {
        const QRect rect = screen.listView()->visualRect(screen.model()->index(row));
        if (rect.top() >= screen.listView()->viewport()->height())
            break;
        if (rect.bottom() >= 0 && rect.top() >= 0 && rect.bottom() < screen.listView()->viewport()->height())
            ++visible;
    }
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    idle(5000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    std::printf("%6d orders: pulse with %d pulsing cards fully in view (pulsing: %s): CPU %.1f %% of a core\n",
                count, visible, screen.listView()->isPulsing() ? "yes" : "no", 100.0 * cpu / wall);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    LocalTimeZone::loadOnce();
    QApplication application(argc, argv);
    Theme::apply(application);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {5000, 10000};
    for (const int count : counts)
        measure(count);
    measurePulse(counts.first());
    return 0;
}
