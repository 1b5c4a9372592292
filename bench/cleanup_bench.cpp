// The start-up's cleanup over a store that holds 10,000 finished orders: as after a kill of a
// program that ran for weeks without a restart, with the PVS acknowledging as it went.

#include "foundation/platform/local_time_zone.h"
#include "workflow/cleanup_service.h"
#include "workflow/temp_service.h"
#include "store/database/app_database.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Together the four groups make 11,100 orders, 11,100 image rows (5,000 x 2 + 1,000 + 100) and
// 1,100 files on disk. The check at the end of a round relies on LiveOrders being the only group
// that stays and on each of its orders having exactly one row and one file.
constexpr int AckedOrders = 5'000;  // two image rows each, their files deleted at the acknowledgement
constexpr int DoneOrders = 5'000;   // finished without images
constexpr int LiveOrders = 1'000;   // waiting for the PVS, one image file each: they stay
constexpr int OldOrders = 100;      // older than three days, one image file each

/// Inserts the rows with the worker's connection in one transaction.
void fill(AppDatabase &database, const QString &imageDir)
{
    // The orders below name ROENTGEN in bvs, so the system is stored first, in a call of its own
    // that has finished before the transaction begins.
    PartialSystem system;
    system.pkUuid = QStringLiteral("bench-system");
    system.bvs = QStringLiteral("ROENTGEN");
    system.name = QStringLiteral("Röntgen");
    QCoro::waitFor(database.systemDao().upsert(system));
    // Taken once, so that all ages count back from the same instant. The lambda copies it, as it
    // does the folder.
    const QDateTime now = QDateTime::currentDateTime();
    QFuture<int> done = database.run<int>([now, imageDir](sqlite3 *db) {
        // Without the explicit transaction SQLite would commit each of the 22,200 inserts by
        // itself, and filling would take far longer than the cleanup to be measured.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *image = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO mmos (pk_uuid, patient_uuid, mmoid, ext, file_path) VALUES (?, ?, ?, 'jpg', ?)",
                           -1, &image, nullptr);
        // Order "order-1" with number 1 gives the key "order-1-img-1", used for both pk_uuid and
        // mmoid, and the path "<imageDir>/order-1-img-1.jpg". Without withFile the row points to a
        // file that does not exist, as after an acknowledgement.
        auto addImage = [&](const QString &order, int number, bool withFile) {
            const QByteArray key = (order + QStringLiteral("-img-%1").arg(number)).toUtf8();
            const QByteArray orderKey = order.toUtf8();
            const QByteArray path = QDir(imageDir).filePath(QString::fromUtf8(key) + QStringLiteral(".jpg")).toUtf8();
            if (withFile) {
                QFile file(QString::fromUtf8(path));
                if (!file.open(QIODevice::WriteOnly) || file.write("image") != 5)
                    qFatal("cannot write an image file");
            }
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement never refers to the
            // local arrays after they are gone.
            sqlite3_bind_text(image, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(image, 2, orderKey.constData(), int(orderKey.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(image, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(image, 4, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(image) != SQLITE_DONE)
                qFatal("cannot insert an image row: %s", sqlite3_errmsg(db));
            // A stepped statement must be reset before it takes new values. The old bindings
            // survive the reset, but each call sets all four again.
            sqlite3_reset(image);
        };
        // Counts on through all four groups, so the keys stay unique: order-1 to order-5000 are
        // acknowledged, up to order-10000 done, up to order-11000 live and up to order-11100 old.
        int number = 0;
        auto addOrder = [&](const char *state, qint64 ageSeconds) {
            const QString key = QStringLiteral("order-%1").arg(++number);
            PartialPatient order;
            order.pkUuid = key;
            order.state = QString::fromLatin1(state);
            order.bvs = QStringLiteral("ROENTGEN");
            order.patid = QString::number(100000 + number);
            order.lastname = QStringLiteral("Muster%1").arg(number);
            order.firstname = QStringLiteral("Erika");
            order.hinweis = QStringLiteral("Bitte OPG anfertigen");
            order.createdAt = now.addSecs(-ageSeconds);
            order.hidden = QString::fromLatin1(state) == QLatin1String("MMOEXPORT_DELETE");
            order.pregnancy = false;
            PatientDao::insertRow(db, order);
            return key;
        };
        for (int i = 0; i < AckedOrders; ++i) {
            const QString key = addOrder("MMOEXPORT_DELETE", 60LL * i);
            addImage(key, 1, false);
            addImage(key, 2, false);
        }
        for (int i = 0; i < DoneOrders; ++i)
            addOrder("DONE", 60LL * i);
        // One minute apart, the oldest live order is 999 minutes old, under 17 hours. More than
        // 4,321 live orders would reach past the three days named at OldOrders.
        for (int i = 0; i < LiveOrders; ++i)
            addImage(addOrder("MMOEXPORT_READY", 60LL * i), 1, true);
        // Four days plus i seconds, so even the youngest is a full day beyond the three days.
        for (int i = 0; i < OldOrders; ++i)
            addImage(addOrder("MMOINFEXPORT", 4LL * 24 * 60 * 60 + i), 1, true);
        sqlite3_finalize(image);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return 0;
    });
    // Blocks until the rows are committed, so none of the filling falls into the measured time.
    done.waitForFinished();
}

// Gives the first column of the first row, or -1 when there is none. A statement that could not be
// prepared is null, stepping it does not yield a row, and the -1 then fails the comparison in
// main().
int count(AppDatabase &database, const char *sql)
{
    QFuture<int> counted = database.run<int>([sql](sqlite3 *db) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const int n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        return n;
    });
    counted.waitForFinished();
    return counted.result();
}

/// QCoro::waitFor needs a default-constructible result; Result has none. Yields the failure's text.
QCoro::Task<> awaitResult(QCoro::Task<Result<void>> task, QString *error)
{
    // The text is written on failure only, so the caller's string stays empty on success. The
    // pointer must stay valid until the task has ended, which waitForResult() ensures by waiting.
    const Result<void> result = co_await std::move(task);
    if (result.isErr())
        *error = result.error().message();
}

bool waitForResult(QCoro::Task<Result<void>> task, QString *error = nullptr)
{
    QString text;
    QCoro::waitFor(awaitResult(std::move(task), &text));
    if (error)
        *error = text;
    return text.isEmpty();
}

// Takes a copy because it sorts. Five values give the third, while 1, 2, 3 and 10 give (2 + 3) / 2
// = 2.5. The list must not be empty; main() runs at least one round.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    LocalTimeZone::loadOnce();
    QCoreApplication app(argc, argv);
    // An argument that is no number converts to 0 and is raised to one round; without an argument
    // there are five.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        // Each round needs a new store, since the cleanup has emptied the last one. The database
        // is declared later and so is destroyed before this folder is removed.
        QTemporaryDir dataDir;
        // The log stays uninitialised, so it drops the cleanup's three lines.
        TempService::resetForTesting();
        if (!waitForResult(TempService::initialize(dataDir.path())))
            qFatal("cannot set up the data directory");
        const QString imageDir = dataDir.filePath(QStringLiteral("images"));
        QDir().mkpath(imageDir);
        AppDatabase database([path = dataDir.filePath(QStringLiteral("lumora4.db"))] { return path; });
        fill(database, imageDir);
        PatientRepositoryImpl orders(&database.patientDao());
        MmoRepositoryImpl images(&database.mmoDao());
        CleanupService cleanup(orders, images, imageDir);

        // Only cleanup.run() and the wait for it are timed; the time is read before the counting
        // starts.
        QElapsedTimer timer;
        timer.start();
        QString error;
        const bool ok = waitForResult(cleanup.run(), &error);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!ok)
            qFatal("cleanup failed: %s", qPrintable(error));

        // What stays: the live orders with their rows and files, nothing else.
        const int ordersLeft = count(database, "SELECT count(*) FROM patients");
        const int imagesLeft = count(database, "SELECT count(*) FROM mmos");
        const qsizetype filesLeft = QDir(imageDir).entryList(QDir::Files).size();
        // A round that removed too much or too little aborts the program, so no time of an
        // incomplete cleanup enters the median.
        if (ordersLeft != LiveOrders || imagesLeft != LiveOrders || filesLeft != LiveOrders)
            qFatal("left %d orders, %d image rows, %lld files", ordersLeft, imagesLeft, qint64(filesLeft));
        times.push_back(ms);
        std::printf("round %d: cleanup of %d finished and %d old orders beside %d live ones: %.1f ms\n", round + 1,
                    AckedOrders + DoneOrders, OldOrders, LiveOrders, ms);
    }
    std::printf("median %.1f ms, best %.1f ms over %d round(s)\n", median(times),
                *std::min_element(times.begin(), times.end()), rounds);
    TempService::resetForTesting();
    return 0;
}
