// Downloading an order's images through the REST API: three 40 MB image files, sent as
// Base64 inside JSON by a real ApiServer in this process to `curl` in a child process,
// timed against `base64 -w0` on the same files. The server's memory is watched during each
// download: the peak resident size is reset before it (/proc/self/clear_refs) and read
// afterwards, and the resident size is also sampled every 5 ms. See README.md.
//
//   image_download_bench [rounds]        (default 5; the median and the best time and the
//                                          largest memory growth of the rounds are reported)

#include "foundation/platform/local_time_zone.h"
#include "workflow/order_intake.h"
#include "workflow/patient_state_machine.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "api/api_server.h"
#include "store/database/app_database.h"
#include "store/database/daos/mmo_dao.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/settings_dao.h"
#include "store/database/daos/system_dao.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/sidexis/sidexis_service.h"
#include "peers/vdds/vdds_service.h"
#include "peers/vdds/vdds_stage3_processor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// 41,943,040 bytes per file, a whole number of the 1 MiB blocks that writeRandomFile() writes.
constexpr qint64 ImageBytes = 40LL * 1024 * 1024;
constexpr int ImageCount = 3;
constexpr double Mebibyte = 1024.0 * 1024.0;
const QByteArray ApiKey = "bench-key";

/// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The colon belongs to the prefix so that a field name cannot match a longer one that begins
    // the same way.
    const QByteArray prefix = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Behind the prefix come blanks, the number and the unit; after trimming, the part before
        // the first space is the number.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

/// CPU time (user + system) in ms of this process or of its waited-for children.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // Seconds and microseconds are summed separately and both brought to milliseconds: 1 s and
    // 250,000 µs give 1250.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

/// Sets the peak resident size (VmHWM) to the current one; false where the kernel refuses.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // QFile buffers the write, so a refusal by the kernel shows only in flush().
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1 && clearRefs.flush();
}

// Writes random data in blocks of 262,144 words of 4 bytes, which is 1 MiB, so 40 passes reach
// ImageBytes. Only whole blocks are written; a size that is no multiple of 1 MiB would be
// overshot.
void writeRandomFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::vector<quint32> block(256 * 1024);
    for (qint64 written = 0; written < ImageBytes; written += qint64(block.size() * sizeof(quint32))) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        file.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * sizeof(quint32)));
    }
}

struct Run
{
    // Stays -1 for a program that crashed or was killed at the time limit, so callers can test for
    // 0 alone.
    int exitCode = -1;
    qint64 ms = 0;
    QByteArray out;
};

/// Runs a program to its end while this thread's event loop (and so the server) runs on;
/// `tick` is called every 5 ms meanwhile.
Run runProgram(const QString &program, const QStringList &arguments, const QString &outputFile,
               const std::function<void()> &tick = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    // The server lives on this thread. A blocking wait for the process would stop it from
    // answering, and curl would wait for it in turn, so a nested event loop does the waiting.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started emits errorOccurred but no finished; without this the loop
    // would run until the time limit.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer sampler;
    if (tick) {
        QObject::connect(&sampler, &QTimer::timeout, tick);
        sampler.start(5);
    }
    // Ends the wait after ten minutes. With the loop as receiver, a timer left over from a shorter
    // run does nothing once that loop is gone.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    loop.exec();
    Run run;
    run.ms = clock.elapsed();
    // Still running here means the loop was left early, normally by the time limit. The process is
    // killed and waited for, and the result keeps exit code -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Empty when the output went to a file, as it does for base64.
    run.out = process.readAllStandardOutput();
    return run;
}

/// QCoro::waitFor needs a default-constructible result; Result has none.
QCoro::Task<> setUp(QCoro::Task<Result<void>> task, bool *ok)
{
    *ok = (co_await std::move(task)).isOk();
}

bool waitForResult(QCoro::Task<Result<void>> task)
{
    // The coroutine writes through a pointer to this local, which stays valid because waitFor
    // returns only after the task has ended.
    bool ok = false;
    QCoro::waitFor(setUp(std::move(task), &ok));
    return ok;
}

// Sorts its own copy, so the caller's list keeps the order of the rounds. It needs at least one
// value, and for an even count it takes the upper of the two middle ones: 10, 20, 30, 40 gives 30.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    LocalTimeZone::loadOnce();
    QCoreApplication app(argc, argv);
    // An argument that is no number, zero or negative gives one round, so the medians and minima
    // below have a value to work on.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir dataDir;
    // The log stays uninitialised, so it drops its lines: one per request is not what is measured.
    if (!waitForResult(TempService::initialize(dataDir.path())))
        qFatal("cannot set up the data directory");
    // The objects from here on are given pointers or references to earlier ones, so their order of
    // declaration matters: destruction runs backwards, and the data directory goes after the
    // database object.
    AppDatabase database([path = dataDir.filePath(QStringLiteral("lumora4.db"))] { return path; });
    SettingsRepositoryImpl settingsRepository(&database.settingsDao());
    SettingsService settings(&settingsRepository);
    SystemRepositoryImpl systems(&database.systemDao());
    PatientRepositoryImpl orders(&database.patientDao());
    MmoRepositoryImpl images(&database.mmoDao());
    PatientStateMachine stateMachine(orders);
    VddsService vdds;

    PartialSystem system;
    system.pkUuid = QStringLiteral("bench-system");
    system.bvs = QStringLiteral("SIDEXIS");
    system.name = QStringLiteral("Sidexis");
    system.bvsInterface = QStringLiteral("SLIDA");
    QCoro::waitFor(database.systemDao().upsert(system));
    NewPatient order;
    order.bvs = QStringLiteral("SIDEXIS");
    order.patid = QStringLiteral("4711");
    order.lastname = QStringLiteral("Muster");
    order.firstname = QStringLiteral("Erika");
    const QString orderKey = QCoro::waitFor(orders.create(order));
    QCoro::waitFor(orders.updateState(orderKey, PatientState::mmoexportReady));

    const QDir store(dataDir.filePath(QStringLiteral("images")));
    store.mkpath(QStringLiteral("."));
    QStringList files;
    for (int i = 1; i <= ImageCount; ++i) {
        PartialMmo row;
        row.patientUuid = orderKey;
        row.mmoid = QStringLiteral("bild%1.png").arg(i);
        const QString imageKey = QCoro::waitFor(images.create(row));
        // The file is named after the key that create() returns, so the row has to exist first and
        // gets its path in a second step.
        const QString path = store.filePath(imageKey + QStringLiteral(".png"));
        writeRandomFile(path);
        QCoro::waitFor(images.updateImagePath(imageKey, path));
        files.append(path);
    }

    PartialSetting setting;
    setting.apiKey = QString::fromLatin1(ApiKey);
    // Port 0 lets the system pick a free one, so runs do not collide; the URL below asks the
    // started server for the actual number.
    setting.apiPort = 0;
    QCoro::waitFor(settings.save(setting));
    SidexisService sidexis(settings);
    VddsStage3Processor imageInformation(vdds, systems, images, stateMachine, settings);
    OrderIntake intake(orders, systems, images, vdds, sidexis, stateMachine, imageInformation);
    ApiServer server(&orders, &systems, &images, &intake, &stateMachine, &settings);
    if (!waitForResult(server.start([] { return true; }, [] { return true; })))
        qFatal("cannot start the API");
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/v1/orders/%2/images").arg(server.port()).arg(orderKey);
    // The body is discarded, and standard output carries only the status code and the body size,
    // separated by a space. The check after the download splits it there.
    const QStringList curl{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_download}"),
                           QStringLiteral("-H"), QStringLiteral("X-API-Key: ") + QString::fromLatin1(ApiKey), url};

    const double imageMb = double(ImageCount * ImageBytes) / Mebibyte;
    // Tried once up front to learn whether VmHWM can be used at all; each round resets it again.
    const bool peakResettable = resetPeak();
    std::vector<double> downloadMs;
    std::vector<double> serverCpuMs;
    std::vector<double> curlCpuMs;
    std::vector<double> base64Ms;
    std::vector<double> base64CpuMs;
    qint64 body = 0;
    double growthMb = 0;
    double sampledGrowthMb = 0;
    for (int round = 0; round < rounds; ++round) {
        // Growth is measured from the resident size just before the download, so memory kept from
        // earlier rounds does not count again.
        const qint64 before = statusKb("VmRSS");
        resetPeak();
        qint64 sampledPeak = before;
        // RUSAGE_SELF covers this whole process, so the server's figure also includes the sampling
        // and the handling of the child process.
        const double serverCpu = cpuMs(RUSAGE_SELF);
        const double childrenCpu = cpuMs(RUSAGE_CHILDREN);
        const Run download = runProgram(QStringLiteral("curl"), curl, {}, [&sampledPeak] {
            sampledPeak = std::max(sampledPeak, statusKb("VmRSS"));
        });
        serverCpuMs.push_back(cpuMs(RUSAGE_SELF) - serverCpu);
        // A child's CPU time appears here only after it was waited for, which has happened when
        // runProgram() returns. The difference belongs to this curl alone, as no other child ran
        // meanwhile.
        curlCpuMs.push_back(cpuMs(RUSAGE_CHILDREN) - childrenCpu);
        // Without a reset VmHWM would still hold the peak of an earlier moment, so then only the
        // samples count.
        const qint64 peak = std::max(peakResettable ? statusKb("VmHWM") : 0, sampledPeak);
        const QList<QByteArray> answer = download.out.split(' ');
        // value() yields an empty field when curl printed nothing, so a missing answer ends in
        // this message too.
        if (download.exitCode != 0 || answer.value(0) != "200")
            qFatal("download failed: curl exit %d, answer %s", download.exitCode, download.out.constData());
        // Base64 makes 4 characters of every 3 bytes, rounded up: one file gives 55,924,056 and
        // three give 167,772,168. The JSON around them only adds to that, so a smaller body is
        // incomplete.
        body = answer.value(1).toLongLong();
        // curl fails on its own when fewer bytes come than Content-Length announced.
        if (body < ImageCount * 4 * ((ImageBytes + 2) / 3))
            qFatal("download too short: %lld bytes", static_cast<long long>(body));
        downloadMs.push_back(double(download.ms));
        // Both sizes are in kB, hence the division by 1024. The maximum starts at 0, so a round in
        // which memory shrank does not lower it.
        growthMb = std::max(growthMb, double(peak - before) / 1024.0);
        sampledGrowthMb = std::max(sampledGrowthMb, double(sampledPeak - before) / 1024.0);

        qint64 encodeMs = 0;
        const double encodeCpu = cpuMs(RUSAGE_CHILDREN);
        // The files are encoded one after another and their times added, so this side includes
        // three process starts against the single one of curl.
        for (const QString &file : files) {
            const Run encode = runProgram(QStringLiteral("base64"), {QStringLiteral("-w0"), file},
                                          QStringLiteral("/dev/null"));
            if (encode.exitCode != 0)
                qFatal("base64 failed on %s", qPrintable(file));
            encodeMs += encode.ms;
        }
        base64Ms.push_back(double(encodeMs));
        base64CpuMs.push_back(cpuMs(RUSAGE_CHILDREN) - encodeCpu);
        std::printf("round %d: download %.0f ms (CPU: server %.0f ms, curl %.0f ms), base64 -w0 %lld ms "
                    "(CPU %.0f ms), server memory growth %.1f MB\n",
                    round + 1, downloadMs.back(), serverCpuMs.back(), curlCpuMs.back(),
                    static_cast<long long>(encodeMs), base64CpuMs.back(), double(peak - before) / 1024.0);
    }
    // Stopped while the repositories and services it was given pointers to still exist.
    QCoro::waitFor(server.stop());

    const double download = median(downloadMs);
    const double encode = median(base64Ms);
    const double bestDownload = *std::min_element(downloadMs.begin(), downloadMs.end());
    const double bestEncode = *std::min_element(base64Ms.begin(), base64Ms.end());
    std::printf("images: %d x %.0f MB (%.0f MB), answer body %.1f MB, %d rounds\n", ImageCount,
                double(ImageBytes) / Mebibyte, imageMb, double(body) / Mebibyte, rounds);
    std::printf("download: median %.0f ms (%.1f MB/s of images, %.1f MB/s of body), best %.0f ms; "
                "median CPU: server %.0f ms, curl %.0f ms\n",
                download, imageMb / (download / 1000.0), double(body) / Mebibyte / (download / 1000.0), bestDownload,
                median(serverCpuMs), median(curlCpuMs));
    std::printf("base64 -w0 on the three files: median %.0f ms (%.1f MB/s), best %.0f ms; median CPU %.0f ms\n",
                encode, imageMb / (encode / 1000.0), bestEncode, median(base64CpuMs));
    // The verdict rests on the medians; the best times are printed for comparison only.
    std::printf("download time / base64 time: median %.2f, best %.2f (target <= 2.00: %s)\n", download / encode,
                bestDownload / bestEncode, download <= 2 * encode ? "met" : "missed");
    std::printf("server peak memory growth (largest of the rounds): %.1f MB%s (sampled every 5 ms: %.1f MB) "
                "(target < 32 MB: %s)\n",
                growthMb, peakResettable ? "" : " [VmHWM could not be reset: sampled only]", sampledGrowthMb,
                growthMb < 32 ? "met" : "missed");
    return 0;
}
