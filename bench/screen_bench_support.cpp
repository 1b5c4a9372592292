/*
 * Seeds a database with systems and orders, drives the calling thread's Qt event loop and takes
 * memory and CPU readings, so that a benchmark can time a screen over known data. The helpers keep
 * no shared state and can be called in any order. Apart from the creation times, which count back
 * from the current moment, the seeded rows depend only on the arguments, so runs with equal
 * arguments compare like with like.
 */
#include "screen_bench_support.h"

#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

namespace screen_bench {

namespace {

const char *const States[] = {"PATDATIMPORT", "MMOINFEXPORT", "MMOINFEXPORT_READY", "MMOEXPORT_READY", "DONE"};

} // namespace

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    // False passes the event on to the watched object, so counting does not suppress the painting.
    return false;
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    // WaitForMoreEvents blocks until something arrives. Without this repeating timer, a condition
    // that changes without an event would go unnoticed, and so would the timeout.
    wake.start(5);
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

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
        // From "VmRSS:   51200 kB", dropping six characters and trimming leaves "51200 kB", whose
        // first field gives 51200.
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
        // Blocks until the upsert has ended, so the systems are dealt with before the orders that
        // name them.
        QCoro::waitFor(database.systemDao().upsert(system));
    }
    const QDateTime now = QDateTime::currentDateTime();
    QFuture<int> done = database.run<int>([count, allPulsing, now](sqlite3 *db) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            PartialPatient order;
            order.pkUuid = QStringLiteral("order-%1").arg(i);
            // The cycles of 5, 3 and 7 share no factor, so the combinations repeat only after 105
            // orders. Order 7 gets MMOINFEXPORT_READY, XRAY2 and an error text.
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
            // The LL suffix makes the product 64-bit. Order 0 is the newest.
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

} // namespace screen_bench
