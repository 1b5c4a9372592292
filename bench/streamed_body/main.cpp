// Large request bodies streamed straight after the header block, without waiting for
// `100 Continue`, against the real executable, while a steady client asks for
// /api/v1/health every 50 ms on its own connection. See bench/README.md.
//
//   streamed_body [--port N] [--clients N] [--chunked-mib N] [--big-bytes N] [--settle S]
//                 [--velmora PATH] [--fake-bvs PATH]

#include "bench_figures.h"
#include "body_sender.h"
#include "health_probe.h"
#include "process_memory.h"
#include "server_stand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
// Both goals are in KiB, like the resident sizes they are compared with: 64 * 1024 KiB is 64 MiB.
constexpr qint64 SingleGrowthGoalKb = 64 * 1024;
constexpr qint64 FloodPeakGoalKb = 1024 * 1024;

struct Arguments
{
    quint16 port = 19871;
    int clients = 100;
    qint64 chunkedBytes = 30 * MiB;
    qint64 bigBytes = 1'500'000'000;
    int settleSeconds = 4;
    QString velmora;
    QString fakeBvs;
};

// Takes the options as pairs of name and value, so the index moves in steps of two; a repeated
// option overrides the earlier one, and an unknown name ends the program. The application object
// must exist before this is called, since the default paths are built from the executable's
// directory.
Arguments parse(const QStringList &list)
{
    Arguments arguments;
    const QString bin = QCoreApplication::applicationDirPath();
    arguments.velmora = bin + QStringLiteral("/../src/velmora");
    arguments.fakeBvs = bin + QStringLiteral("/../tools/fake-bvs/fake-bvs");
    for (qsizetype i = 1; i + 1 < list.size(); i += 2) {
        const QString &name = list.at(i);
        const QString &value = list.at(i + 1);
        if (name == QLatin1String("--port"))
            arguments.port = static_cast<quint16>(value.toUInt());
        else if (name == QLatin1String("--clients"))
            arguments.clients = value.toInt();
        else if (name == QLatin1String("--chunked-mib"))
            arguments.chunkedBytes = value.toLongLong() * MiB;
        else if (name == QLatin1String("--big-bytes"))
            arguments.bigBytes = value.toLongLong();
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

using bench_figures::mb;
using bench_figures::percentile;
using bench_figures::runEventLoopFor;
using bench_figures::verdict;

// What one run measured, with sizes in KiB. It owns the senders, so their status and byte counts
// can still be read after run() has returned.
struct Outcome
{
    qint64 rssBefore = 0;
    qint64 rssDuring = 0; ///< mean of the samples taken while the bodies were sent
    qint64 peak = 0;
    qint64 rssAfter = 0;
    qint64 durationMs = 0;
    HealthProbe::Figures health;
    std::vector<std::unique_ptr<BodySender>> senders;
};

/// Sends the planned bodies at once and measures the server meanwhile.
Outcome run(const char *title, const std::vector<BodySender::Plan> &plans, const ProcessMemory &server, quint16 port,
            int settleSeconds)
{
    std::printf("\n== %s\n", title);
    Outcome outcome;
    outcome.rssBefore = server.residentKb();
    // If the peak cannot be reset, the system's figure may stem from an earlier run, so only the
    // sampled peak is used further down.
    const bool peakResettable = server.resetPeak();
    qint64 sampledPeak = outcome.rssBefore;
    qint64 sampleSum = 0;
    qint64 samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 rss = server.residentKb();
        sampledPeak = std::max(sampledPeak, rss);
        sampleSum += rss;
        ++samples;
    });

    // The probe gets a thread of its own so that the sending work on this thread's event loop does
    // not delay its requests and show up as server latency.
    QThread probeThread;
    HealthProbe probe(port);
    probe.moveToThread(&probeThread);
    probeThread.start();
    // Runs begin() on the probe's thread and waits for it to return; a direct call would run it on
    // this thread instead.
    QMetaObject::invokeMethod(&probe, &HealthProbe::begin, Qt::BlockingQueuedConnection);
    // The probe already runs during this half second and the one after the last body, so the
    // health figures also include answers from before and after the load.
    runEventLoopFor(500);

    QEventLoop allDone;
    std::size_t done = 0;
    for (const BodySender::Plan &plan : plans) {
        outcome.senders.push_back(std::make_unique<BodySender>(plan));
        // The loop is the connection's context object, so the connection is cut when the loop is
        // destroyed. The senders live longer than this function, and a late finished() must not
        // reach the local counter.
        QObject::connect(outcome.senders.back().get(), &BodySender::finished, &allDone, [&] {
            if (++done == plans.size())
                allDone.quit();
        });
    }
    QElapsedTimer clock;
    clock.start();
    sampler.start(20);
    for (const auto &sender : outcome.senders)
        sender->start();
    // Upper limit for the run: senders still open after ten minutes are reported below, and the
    // measuring goes on without them.
    QTimer::singleShot(600'000, &allDone, &QEventLoop::quit);
    allDone.exec();
    outcome.durationMs = clock.elapsed();
    sampler.stop();
    runEventLoopFor(500);
    // The order matters: end() runs on the probe's thread, then that thread is stopped and joined,
    // and only then are the figures read, so no two threads touch them at once.
    QMetaObject::invokeMethod(&probe, &HealthProbe::end, Qt::BlockingQueuedConnection);
    probeThread.quit();
    probeThread.wait();
    outcome.health = probe.figures();
    // Samples are 20 ms apart and can miss a short spike that the system's own peak records, so
    // the larger of the two counts.
    outcome.peak = std::max(peakResettable ? server.peakKb() : 0, sampledPeak);
    // A run too short for a single sample falls back to the size before it, which also avoids a
    // division by zero.
    outcome.rssDuring = samples > 0 ? sampleSum / samples : outcome.rssBefore;
    if (done < plans.size())
        std::printf("%zu of %zu senders did not finish within 600 s\n", plans.size() - done, plans.size());

    std::printf("settling %d s, resident size every second (KiB):", settleSeconds);
    for (int second = 0; second < settleSeconds; ++second) {
        runEventLoopFor(1000);
        std::printf(" %lld", static_cast<long long>(server.residentKb()));
    }
    std::printf("\n");
    outcome.rssAfter = server.residentKb();

    const auto &latencies = outcome.health.latenciesMs;
    std::printf("took %.1f s\n", double(outcome.durationMs) / 1000.0);
    std::printf("server resident size: before %.1f MiB, during (mean) %.1f MiB, peak %.1f MiB (%+.1f MiB), after %.1f MiB\n",
                mb(outcome.rssBefore), mb(outcome.rssDuring), mb(outcome.peak), mb(outcome.peak - outcome.rssBefore),
                mb(outcome.rssAfter));
    // The maximum is taken only from a non-empty list, because max_element would otherwise return
    // the end iterator, which must not be dereferenced.
    std::printf("health: %zu answers, %d failures; latency median %.2f ms, p99 %.2f ms, max %.2f ms\n", latencies.size(),
                outcome.health.failures, percentile(latencies, 0.5), percentile(latencies, 0.99),
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    return outcome;
}

// Zero failures are not enough: a probe that recorded no latency at all has shown nothing, so that
// counts as not held.
bool healthHeld(const Outcome &outcome)
{
    return outcome.health.failures == 0 && !outcome.health.latenciesMs.empty();
}

} // namespace

// Starts the server, sends it one oversized body in each of the two framings, then many chunked
// bodies at once, and judges each run against its goals. The exit code is 0 when all goals were
// met and the server stopped properly, 1 when not, and 2 when the set-up failed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering brings each finished line out at once even when the output goes to a pipe or
    // a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Arguments arguments = parse(app.arguments());

    ServerStand stand({arguments.velmora, arguments.fakeBvs, arguments.port, 1024, 0});
    if (!stand.start()) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(stand.error()));
        return 2;
    }
    const ProcessMemory server(stand.pid());
    std::printf("server pid %lld, data in %s\n", static_cast<long long>(stand.pid()), qPrintable(stand.dataDirectory()));
    // Gives the server two seconds after its start before the first baseline is taken.
    runEventLoopFor(2000);

    BodySender::Plan big;
    big.port = arguments.port;
    big.apiKey = ServerStand::ApiKey;
    big.bodyBytes = arguments.bigBytes;
    big.hostile = true;
    big.piece = MiB;
    bool met = true;

    // Both rounds use the same plan and differ only in the framing, first a declared length and
    // then chunks.
    for (const bool chunked : {false, true}) {
        big.chunked = chunked;
        const Outcome outcome = run(chunked ? "one large body, chunked, sent on regardless of the answer"
                                            : "one large body with its length declared, sent on regardless of the answer",
                                    {big}, server, arguments.port, arguments.settleSeconds);
        const BodySender &sender = *outcome.senders.front();
        std::printf("answer %d after %.1f MiB sent; %.1f MiB of %.1f MiB sent when the connection ended\n",
                    sender.status(), double(sender.sentAtAnswer()) / MiB, double(sender.sent()) / MiB,
                    double(arguments.bigBytes) / MiB);
        // Growth is measured from this run's own baseline, so memory kept from the round before
        // does not count here. The flood below is judged by its absolute peak instead.
        const bool grewLittle = outcome.peak - outcome.rssBefore < SingleGrowthGoalKb;
        std::printf("goals: answered 413 %s; grew by less than 64 MiB %s; health answered throughout %s\n",
                    verdict(sender.status() == 413), verdict(grewLittle), verdict(healthHeld(outcome)));
        // A missed goal is remembered but does not stop the program, so the later runs still give
        // their figures.
        met = met && sender.status() == 413 && grewLittle && healthHeld(outcome);
    }

    BodySender::Plan chunkedBody;
    chunkedBody.port = arguments.port;
    chunkedBody.apiKey = ServerStand::ApiKey;
    chunkedBody.bodyBytes = arguments.chunkedBytes;
    chunkedBody.chunked = true;
    // With the defaults this is 100 bodies of 30 MiB, or 3000 MiB in all, so a server that held
    // them all in full would exceed the 1 GiB goal.
    const std::vector<BodySender::Plan> flood(static_cast<std::size_t>(arguments.clients), chunkedBody);
    const QByteArray title = QByteArray::number(arguments.clients) + " clients at once, each a chunked body of "
                             + QByteArray::number(arguments.chunkedBytes / MiB) + " MiB";
    const Outcome outcome = run(title.constData(), flood, server, arguments.port, arguments.settleSeconds);
    std::map<int, int> statuses;
    std::map<QByteArray, int> retryAfter;
    qint64 sent = 0;
    for (const auto &sender : outcome.senders) {
        // A status seen for the first time starts at zero, so only statuses that occurred have an
        // entry.
        ++statuses[sender->status()];
        if (sender->status() == 503)
            ++retryAfter[sender->retryAfter()];
        sent += sender->sent();
        if (sender->status() == 0)
            std::printf("no answer: %s\n", qPrintable(sender->failure()));
    }
    std::printf("answers:");
    for (const auto &[status, count] : statuses)
        std::printf(" %d × %d", count, status);
    std::printf(" (0 = none); Retry-After on the 503s:");
    for (const auto &[value, count] : retryAfter)
        std::printf(" %d × \"%s\"", count, value.constData());
    std::printf("; %.1f MiB sent in all\n", double(sent) / MiB);
    const bool underLimit = outcome.peak < FloodPeakGoalKb;
    // Status 0 stands for a sender without an answer. count() looks it up without adding an entry,
    // which the index operator would do.
    const bool allAnswered = statuses.count(0) == 0;
    std::printf("goals: peak under 1 GiB %s; every client answered %s; health answered throughout %s\n",
                verdict(underLimit), verdict(allAnswered), verdict(healthHeld(outcome)));
    met = met && underLimit && allAnswered && healthHeld(outcome);

    // stop() is called only if the server is still running; one that ended early fails the
    // benchmark even when every goal was met.
    const bool alive = stand.isRunning() && stand.stop();
    std::printf("\nserver %s; all goals %s\n", alive ? "ran to the end" : "GONE", verdict(met && alive));
    return met && alive ? 0 : 1;
}
