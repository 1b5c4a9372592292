// Crash trials: the real `velmora` executable with the stand-in imaging systems, orders
// submitted over REST, the process killed with SIGKILL at random moments (as by a power
// cut) and started again until every order is ready; then the order store, the image store
// and the temp folder are checked. See README.md ("Crash trials").
//
//   crash_trials --road vdds|sidexis [--trials N] [--seed S] [--max-kills K]
//                [--delay-ms MIN:MAX] [--window-ms MAX] [--work-dir DIR] [--keep-failed]
//
// Trial i uses the seed S + i; `--seed <that seed> --trials 1` replays one trial.

#include "crash_trial.h"
#include "data_template.h"
#include "trial_setup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The value of EX_USAGE in sysexits.h, which lets a script tell a wrong call from failed trials,
// which end with 1.
constexpr int UsageExitCode = 64;

void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Flushed line by line, so that progress shows at once even when the output goes to a pipe or
    // a file; a trial can take many seconds.
    std::fflush(stdout);
}

// Returns the exit code, so that main() can report and leave in one statement.
int usage(const QString &message)
{
    std::fprintf(stderr, "crash_trials: %s\n", qPrintable(message));
    return UsageExitCode;
}

/// "MIN:MAX" in milliseconds.
bool parseRange(const QString &text, TrialSetup &setup)
{
    // value() gives an empty text for a missing part, which then fails to convert, so "500" and
    // "500:" are refused like "300:100" and "0:10:20". "500:500" is allowed and fixes the delay.
    // The setup is changed only once everything has passed, and the order low <= high is what the
    // random draw in CrashTrial needs.
    const QStringList parts = text.split(QLatin1Char(':'));
    bool minOk = false;
    bool maxOk = false;
    const int low = parts.value(0).toInt(&minOk);
    const int high = parts.value(1).toInt(&maxOk);
    if (parts.size() != 2 || !minOk || !maxOk || low < 0 || high < low)
        return false;
    setup.delayMin = std::chrono::milliseconds(low);
    setup.delayMax = std::chrono::milliseconds(high);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("road"), QStringLiteral("vdds or sidexis"), QStringLiteral("road")},
        {QStringLiteral("trials"), QStringLiteral("number of trials (default 10)"), QStringLiteral("n")},
        {QStringLiteral("seed"), QStringLiteral("seed of the first trial (default: drawn)"), QStringLiteral("s")},
        {QStringLiteral("max-kills"), QStringLiteral("kills per trial: 1 to this (default 2)"), QStringLiteral("k")},
        {QStringLiteral("delay-ms"), QStringLiteral("range of a kill at a fixed delay after the start (default 0:7000)"),
         QStringLiteral("min:max")},
        {QStringLiteral("window-ms"), QStringLiteral("largest delay after the first sign of work (default 1500 for vdds, 120 for sidexis)"),
         QStringLiteral("max")},
        {QStringLiteral("work-dir"), QStringLiteral("where the trials' data directories go (default: temp)"),
         QStringLiteral("dir")},
        {QStringLiteral("keep-failed"), QStringLiteral("keep the data directory of a failed trial")},
        {QStringLiteral("keep"), QStringLiteral("keep the data directory of every trial")},
    });
    parser.addHelpOption();
    // Ends the program itself on --help and on an unknown option, so the code below sees only
    // options declared above.
    parser.process(application);

    TrialSetup setup;
    // The three paths are macros set at build time; there is no option to change them.
    setup.velmora = QStringLiteral(VELMORA_EXECUTABLE);
    setup.fakeBvs = QStringLiteral(FAKE_BVS_PATH);
    setup.sidexisSim = QStringLiteral(SIDEXIS_SIM_PATH);
    const QString road = parser.value(QStringLiteral("road"));
    if (road == QLatin1String("vdds"))
        setup.road = TrialSetup::Road::Vdds;
    else if (road == QLatin1String("sidexis"))
        setup.road = TrialSetup::Road::Sidexis;
    else
        return usage(QStringLiteral("--road must be vdds or sidexis"));
    // Shared by the conversions below. An option that is not given is not converted and leaves ok
    // as it is, so each conversion must be checked before the next one, or a later success would
    // hide an earlier failure.
    bool ok = true;
    const int trials = parser.isSet(QStringLiteral("trials")) ? parser.value(QStringLiteral("trials")).toInt(&ok) : 10;
    if (!ok || trials < 1)
        return usage(QStringLiteral("--trials must be a positive number"));
    // Without --seed a number below 1,000,000,000 is drawn. It is printed with the results, so a
    // run with a drawn seed can be repeated as well.
    const quint64 seed = parser.isSet(QStringLiteral("seed")) ? parser.value(QStringLiteral("seed")).toULongLong(&ok)
                                                              : QRandomGenerator::system()->bounded(1000000000u);
    if (!ok)
        return usage(QStringLiteral("--seed must be a number"));
    if (parser.isSet(QStringLiteral("max-kills"))) {
        // At least 1, because each trial draws its number of kills from 1 up to this value.
        setup.maxKills = parser.value(QStringLiteral("max-kills")).toInt(&ok);
        if (!ok || setup.maxKills < 1)
            return usage(QStringLiteral("--max-kills must be a positive number"));
    }
    if (parser.isSet(QStringLiteral("delay-ms")) && !parseRange(parser.value(QStringLiteral("delay-ms")), setup))
        return usage(QStringLiteral("--delay-ms must be MIN:MAX"));
    // Long enough to cover the work on all orders of a trial, as seen in normal runs.
    setup.windowMax = setup.road == TrialSetup::Road::Vdds ? std::chrono::milliseconds(1500)
                                                           : std::chrono::milliseconds(120);
    // Has to follow the default of the road, which would otherwise overwrite the given value. 0 is
    // allowed and means a kill without added delay after the sign of work.
    if (parser.isSet(QStringLiteral("window-ms"))) {
        const int window = parser.value(QStringLiteral("window-ms")).toInt(&ok);
        if (!ok || window < 0)
            return usage(QStringLiteral("--window-ms must be a number"));
        setup.windowMax = std::chrono::milliseconds(window);
    }
    setup.workFolder = parser.isSet(QStringLiteral("work-dir")) ? parser.value(QStringLiteral("work-dir")) : QDir::tempPath();
    setup.keepFailed = parser.isSet(QStringLiteral("keep-failed"));
    setup.keepAll = parser.isSet(QStringLiteral("keep"));

    // Filled once and then copied by every trial, which is cheaper than setting up the data anew
    // each time. The object must live until the last trial has ended, since its destructor removes
    // the folder, on the early returns too.
    QTemporaryDir templateHome(QDir(setup.workFolder).filePath(QStringLiteral("crash-template-XXXXXX")));
    if (!templateHome.isValid())
        return usage(QStringLiteral("cannot create a folder in ") + setup.workFolder);
    setup.templateHome = templateHome.path();
    if (const QString error = DataTemplate::create(setup.velmora, setup.fakeBvs, setup.templateHome); !error.isEmpty()) {
        std::fprintf(stderr, "crash_trials: the template data directory: %s\n", qPrintable(error));
        return 1;
    }

    // %3 stands twice in the text and arg() replaces both at once, so four arguments fill five
    // places.
    print(QStringLiteral("crash trials: road %1, %2 trial(s), seed %3 (trial i uses seed %3 + i), 1 to %4 kill(s) each")
              .arg(road)
              .arg(trials)
              .arg(seed)
              .arg(setup.maxKills));
    QElapsedTimer total;
    total.start();
    int failed = 0;
    int kills = 0;
    QStringList failedSeeds;
    for (int i = 0; i < trials; ++i) {
        // Trials are numbered from 1 in the output but count from 0 here: with seed 1000 the line
        // "trial 3" belongs to seed 1002. That line shows the trial's own seed, the one to pass
        // for a replay.
        const quint64 trialSeed = seed + static_cast<quint64>(i);
        // Each trial gets its own copy of the setup and its own generator, so its choices do not
        // depend on the trials before it. A failed trial does not stop the loop.
        CrashTrial trial(setup, trialSeed);
        const CrashTrial::Outcome outcome = trial.run();
        kills += outcome.kills;
        print(QStringLiteral("trial %1 seed %2: %3 start(s), %4 kill(s) [%5], %6 resubmitted, %7 s: %8")
                  .arg(i + 1)
                  .arg(trialSeed)
                  .arg(outcome.starts)
                  .arg(outcome.kills)
                  .arg(outcome.killMoments.join(QStringLiteral("; ")))
                  .arg(outcome.resubmitted)
                  .arg(static_cast<double>(outcome.elapsedMs) / 1000.0, 0, 'f', 1)
                  .arg(outcome.violations.isEmpty() ? QStringLiteral("ok") : QStringLiteral("FAILED")));
        for (const QString &violation : outcome.violations)
            print(QStringLiteral("    ") + violation);
        if (!outcome.keptAt.isEmpty())
            print(QStringLiteral("    data kept in ") + outcome.keptAt);
        // Counts trials and not violations: a trial with three violations adds one failure and one
        // seed.
        if (!outcome.violations.isEmpty()) {
            ++failed;
            failedSeeds.append(QString::number(trialSeed));
        }
    }
    // The last seed is seed + trials - 1, so ten trials from 1000 are shown as 1000 to 1009. %8
    // stays empty when nothing failed.
    print(QStringLiteral("road %1: %2 of %3 trial(s) passed, %4 kill(s), %5 s in all, seeds %6 to %7%8")
              .arg(road)
              .arg(trials - failed)
              .arg(trials)
              .arg(kills)
              .arg(static_cast<double>(total.elapsed()) / 1000.0, 0, 'f', 1)
              .arg(seed)
              .arg(seed + static_cast<quint64>(trials) - 1)
              .arg(failedSeeds.isEmpty() ? QString() : QStringLiteral("; failed: ") + failedSeeds.join(QLatin1Char(' '))));
    // 0 only when every trial passed, so a script can rely on the exit code without reading the
    // output.
    return failed == 0 ? 0 : 1;
}
