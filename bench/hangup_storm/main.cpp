// Hang-up storm against the real executable: storm connections that hang up at random
// points (while an answer waits on a slow imaging system, in the middle of a large image
// download, in the middle of a request body) while a steady client asks for
// /api/v1/health every 50 ms on its own connection. See bench/README.md.
//
//   hangup_storm [--seed N] [--connections N] [--max-open N] [--port N] [--settle S]
//                [--velmora PATH] [--fake-bvs PATH]

#include "bench_figures.h"
#include "health_probe.h"
#include "process_cpu.h"
#include "process_memory.h"
#include "server_stand.h"
#include "storm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 ImageBytes = 40LL * 1024 * 1024;
// Sets how long a fake exchange run takes, and from it the latest cut of a pending answer and the
// wait after the storm, so the three stay in step.
constexpr int ExchangeRunMs = 3000;
constexpr qint64 MaxBodyBytes = 8LL * 1024 * 1024;
constexpr double LatencyGoalMs = 100.0;
// In KiB like the readings of ProcessMemory, so 5120; the goal line prints it as a fixed 5 MiB.
constexpr qint64 MemoryGoalKb = 5 * 1024;

struct Arguments
{
    // Drawn afresh unless --seed is given; main prints it, so the same seed can be passed in
    // again.
    quint64 seed = QRandomGenerator::system()->generate64();
    int connections = 1000;
    int maxOpen = 200;
    quint16 port = 19870;
    int settleSeconds = 8;
    QString velmora;
    QString fakeBvs;
};

// Fills in defaults, then overrides them from pairs of name and value that follow the program
// name. The default paths start from the directory of the executable, not the working directory,
// so the QCoreApplication must exist before this is called. An unknown name ends the program
// through qFatal.
Arguments parse(const QStringList &list)
{
    Arguments arguments;
    const QString bin = QCoreApplication::applicationDirPath();
    arguments.velmora = bin + QStringLiteral("/../src/velmora");
    arguments.fakeBvs = bin + QStringLiteral("/../tools/fake-bvs/fake-bvs");
    for (qsizetype i = 1; i + 1 < list.size(); i += 2) {
        const QString &name = list.at(i);
        const QString &value = list.at(i + 1);
        if (name == QLatin1String("--seed"))
            arguments.seed = value.toULongLong();
        else if (name == QLatin1String("--connections"))
            arguments.connections = value.toInt();
        else if (name == QLatin1String("--max-open"))
            arguments.maxOpen = value.toInt();
        else if (name == QLatin1String("--port"))
            arguments.port = static_cast<quint16>(value.toUInt());
        else if (name == QLatin1String("--settle"))
            arguments.settleSeconds = value.toInt();
        else if (name == QLatin1String("--velmora"))
            arguments.velmora = value;
        else if (name == QLatin1String("--fake-bvs"))
            arguments.fakeBvs = value;
        else
            qFatal("unknown option %s", qPrintable(name));
    }
    return arguments;
}

/// Sends one request on a fresh connection and reads the whole answer; returns the number
/// of bytes of the answer (0 when it failed) and its status line in `statusLine`.
qint64 exchange(quint16 port, const QByteArray &request, QByteArray *statusLine)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write(request);
    QByteArray head;
    qint64 total = 0;
    // -1 marks the length as unknown until the whole head is in; the loop must go on in that state
    // although total is already positive.
    qint64 expected = -1;
    while (expected < 0 || total < expected) {
        // The 10 s limit holds for each wait, not for the whole answer, so a long download passes
        // as long as data keeps coming.
        if (!socket.waitForReadyRead(10'000))
            return 0;
        const QByteArray bytes = socket.readAll();
        total += bytes.size();
        // Once the head is known only the count matters, so the rest of a large image is not kept
        // in memory.
        if (expected >= 0)
            continue;
        head += bytes;
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        qint64 length = 0;
        for (const QByteArray &line : head.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Counts the head, its four-byte end mark and the body: a mark at 180 and a length of 1000
        // give 1184.
        expected = end + 4 + length;
        *statusLine = head.left(head.indexOf("\r\n"));
    }
    return total;
}

// Builds what follows the path of a request, beginning with the space before the version. It stops
// after a complete header line, so the caller adds either more headers or the blank line that
// closes the head.
QByteArray headers(quint16 port)
{
    return " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nX-API-Key: " + ServerStand::ApiKey
           + "\r\n";
}

using bench_figures::mb;
using bench_figures::percentile;
using bench_figures::runEventLoopFor;
using bench_figures::verdict;

} // namespace

// Works in phases: start the server, warm it up, take a baseline, run the probe alone for a
// second, run the storm beside the probe, let the server settle, then compare. The exit code is 0
// when all three goals are met, 1 when one is missed and 2 when the set-up fails; a failed warm-up
// request ends the program through qFatal.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line by line also into a file, so a watcher sees each phase begin.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Arguments arguments = parse(app.arguments());
    std::printf("seed %llu, %d connections, at most %d open at once\n",
                static_cast<unsigned long long>(arguments.seed), arguments.connections, arguments.maxOpen);

    ServerStand stand({arguments.velmora, arguments.fakeBvs, arguments.port, ImageBytes, ExchangeRunMs});
    if (!stand.start()) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(stand.error()));
        return 2;
    }
    // The pid is asked for only now, as start launches the server twice and the first process has
    // ended by this point.
    const ProcessMemory server(stand.pid());
    std::printf("server pid %lld, data in %s\n", static_cast<long long>(stand.pid()), qPrintable(stand.dataDirectory()));

    // Warm-up: one of each answer to the end, so first-time costs are not counted as growth.
    QByteArray status;
    const qint64 answerBytes = exchange(
        arguments.port, "GET /api/v1/orders/" + stand.readyOrder().toUtf8() + "/images" + headers(arguments.port) + "\r\n",
        &status);
    if (answerBytes <= 0 || !status.startsWith("HTTP/1.1 200"))
        qFatal("the image download failed: %s", status.constData());
    const QByteArray order = R"({"bvs":")" + QByteArray(ServerStand::SystemName)
                             + R"(","patid":"warm-up","lastname":"Sturm","firstname":"Erika","makemmos":1})";
    QElapsedTimer pending;
    pending.start();
    exchange(arguments.port,
             "POST /api/v1/orders" + headers(arguments.port) + "Content-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(order.size()) + "\r\n\r\n" + order,
             &status);
    // If no head came back, status still holds the 200 line of the download, which fails this
    // check too.
    if (!status.startsWith("HTTP/1.1 201"))
        qFatal("the slow submission failed: %s", status.constData());
    std::printf("warm-up: image answer %lld bytes, slow submission answered in %lld ms (%s)\n",
                static_cast<long long>(answerBytes), static_cast<long long>(pending.elapsed()), status.constData());
    // Leaves the server 3 s without requests before the baseline is read.
    runEventLoopFor(3000);

    const qint64 rssBefore = server.residentKb();
    const int descriptorsBefore = server.openDescriptors();
    // The kernel's peak covers the whole life of the process, so without this reset the start and
    // the warm-up would count into it.
    const bool peakResettable = server.resetPeak();
    qint64 sampledPeak = rssBefore;
    QTimer sampler;
    // Lives in the main thread, so it samples only while an event loop runs there, as in
    // runEventLoopFor and stormLoop.
    QObject::connect(&sampler, &QTimer::timeout, [&server, &sampledPeak] {
        sampledPeak = std::max(sampledPeak, server.residentKb());
    });
    sampler.start(20);

    QThread probeThread;
    HealthProbe probe(arguments.port);
    // Must come before begin is invoked: the call runs in the thread the probe belongs to, and the
    // timer and socket created there belong to that thread too.
    probe.moveToThread(&probeThread);
    probeThread.start();
    // Returns only after begin has run, so the thread must already be started or the main thread
    // would wait forever.
    QMetaObject::invokeMethod(&probe, &HealthProbe::begin, Qt::BlockingQueuedConnection);
    runEventLoopFor(1000);

    Storm::Options options;
    options.port = arguments.port;
    options.connections = arguments.connections;
    options.maxOpen = arguments.maxOpen;
    options.seed = arguments.seed;
    // 2500 ms with a run of 3000 ms, which leaves half a second between the latest cut and the end
    // of the run.
    options.pendingCutMaxMs = ExchangeRunMs - 500;
    options.answerBytes = answerBytes;
    options.maxBodyBytes = MaxBodyBytes;
    options.orderKey = stand.readyOrder();
    Storm storm(options);
    QEventLoop stormLoop;
    QObject::connect(&storm, &Storm::done, &stormLoop, &QEventLoop::quit);
    const ProcessCpu serverCpu(stand.pid());
    // Both counters run from the start of the process, so the storm's share is the difference
    // between two readings.
    const double cpuBefore = serverCpu.usedMs();
    const double waitingBefore = serverCpu.waitingMs();
    QElapsedTimer stormClock;
    stormClock.start();
    storm.start();
    stormLoop.exec();
    const qint64 stormMs = stormClock.elapsed();
    const double stormCpuMs = serverCpu.usedMs() - cpuBefore;
    const double stormWaitingMs = serverCpu.waitingMs() - waitingBefore;
    // The handlers of the last pending answers still wait on the exchange program.
    runEventLoopFor(ExchangeRunMs);
    // Timer and socket have to be shut down in their own thread while its event loop still runs,
    // hence the blocking call before quit. After wait nothing writes the figures any more, so the
    // main thread can read them.
    QMetaObject::invokeMethod(&probe, &HealthProbe::end, Qt::BlockingQueuedConnection);
    probeThread.quit();
    probeThread.wait();
    // The kernel's mark also catches peaks between two samples. Where it could not be reset it
    // would include earlier ones, so then the samples alone count.
    const qint64 peak = std::max(peakResettable ? server.peakKb() : 0, sampledPeak);
    sampler.stop();

    std::printf("settling %d s, resident size every second (KiB):", arguments.settleSeconds);
    std::fflush(stdout);
    for (int second = 0; second < arguments.settleSeconds; ++second) {
        runEventLoopFor(1000);
        std::printf(" %lld", static_cast<long long>(server.residentKb()));
    }
    std::printf("\n");
    const qint64 rssAfter = server.residentKb();
    const int descriptorsAfter = server.openDescriptors();
    QByteArray healthAfter;
    exchange(arguments.port, "GET /api/v1/health" + headers(arguments.port) + "\r\n", &healthAfter);
    const bool alive = stand.isRunning();

    using Kind = StormConnection::Kind;
    using Ending = StormConnection::Ending;
    // Indexed with the same number that is cast to Kind, so the order must follow that enum and
    // there must be a name for each of the Storm::KindCount kinds.
    const char *kindNames[] = {"pending answer (slow exchange program)", "image download (40 MiB image)",
                               "partial request body"};
    std::printf("\nstorm: %d connections in %.1f s, at most %d open at once, %d hung up with RST\n",
                arguments.connections, double(stormMs) / 1000.0, storm.peakOpen(), storm.resets());
    std::printf("%-40s %7s %10s %9s %9s %8s %9s\n", "kind", "started", "as planned", "answered", "server", "stalled",
                "no conn.");
    int unexpected = 0;
    for (int k = 0; k < Storm::KindCount; ++k) {
        const auto kind = static_cast<Kind>(k);
        std::printf("%-40s %7d %10d %9d %9d %8d %9d\n", kindNames[k], storm.started(kind),
                    storm.count(kind, Ending::AsPlanned), storm.count(kind, Ending::AnsweredEarly),
                    storm.count(kind, Ending::ClosedByServer), storm.count(kind, Ending::Stalled),
                    storm.count(kind, Ending::ConnectFailed));
        // Early answers are not counted as unexpected. The sum is printed but does not change the
        // exit code.
        unexpected += storm.count(kind, Ending::Stalled) + storm.count(kind, Ending::ConnectFailed)
                      + storm.count(kind, Ending::ClosedByServer);
    }
    std::printf("of these without a byte of answer: %d closed by the server, %d stalled\n",
                storm.withoutAnswer(Ending::ClosedByServer), storm.withoutAnswer(Ending::Stalled));
    // The percentages relate to the length of the storm: 6000 ms of CPU time in a storm of 4000 ms
    // gives 150 %, as several threads can run at once.
    std::printf("server during the storm: %.1f s of CPU time (%.0f %% of one core); its main thread waited "
                "%.1f s for a CPU while ready to run (%.0f %% of the storm)\n",
                stormCpuMs / 1000.0, 100.0 * stormCpuMs / double(stormMs), stormWaitingMs / 1000.0,
                100.0 * stormWaitingMs / double(stormMs));
    std::printf("downloaded %.1f MiB of image answers before hanging up, sent %.1f MiB of partial bodies\n",
                double(storm.downloadedBytes()) / 1048576.0, double(storm.bodyBytesSent()) / 1048576.0);
    std::printf("server log: %d notes of refused connections (at most one a minute)\n",
                stand.logLinesWith(QStringLiteral("further connections are refused")));
    std::printf("server: %d answers written to clients already gone, %d failed requests in the log\n",
                stand.consoleLinesWith(QStringLiteral("client gone")), stand.logLinesWith(QStringLiteral("ApiServer: POST")));

    const HealthProbe::Figures &health = probe.figures();
    const double maxLatency = health.latenciesMs.empty()
                                  ? 0
                                  : *std::max_element(health.latenciesMs.begin(), health.latenciesMs.end());
    const auto late = std::count_if(health.latenciesMs.begin(), health.latenciesMs.end(),
                                    [](double ms) { return ms > LatencyGoalMs; });
    std::printf("\nhealth: %zu answers, %d failures, %d ticks skipped (answer outstanding), %lld over %.0f ms\n",
                health.latenciesMs.size(), health.failures, health.skippedTicks, static_cast<long long>(late),
                LatencyGoalMs);
    std::printf("health latency: median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(health.latenciesMs, 0.5),
                percentile(health.latenciesMs, 0.99), maxLatency);
    std::printf("server resident size: before %.1f MiB, peak %.1f MiB%s, after %.1f MiB (%+.1f MiB)\n", mb(rssBefore),
                mb(peak), peakResettable ? "" : " (sampled every 20 ms only)", mb(rssAfter), mb(rssAfter - rssBefore));
    std::printf("server open descriptors: before %d, after %d\n", descriptorsBefore, descriptorsAfter);
    std::printf("server after the storm: %s, health %s\n", alive ? "running" : "GONE",
                healthAfter.isEmpty() ? "no answer" : healthAfter.constData());

    // stop returns false for a server that has ended since alive was read, so a late crash counts
    // as well.
    const bool noCrash = alive && stand.stop();
    // Without answers maxLatency is 0 and would meet the limit, so the list must not be empty.
    const bool latencyMet = health.failures == 0 && maxLatency <= LatencyGoalMs && !health.latenciesMs.empty();
    // A rise from 80000 to 85120 KiB still meets the goal, one to 85121 does not.
    const bool memoryMet = rssAfter - rssBefore <= MemoryGoalKb;
    std::printf("\ngoals: no crash %s; every health answer within %.0f ms %s; resident size back within 5 MiB %s; "
                "%d storm connections ended otherwise than planned\n",
                verdict(noCrash), LatencyGoalMs, verdict(latencyMet), verdict(memoryMet), unexpected);
    return noCrash && latencyMet && memoryMet ? 0 : 1;
}
