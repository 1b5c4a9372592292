// sidexis-sim: a stand-in for a Sidexis-type imaging system. "watch" answers the patients
// Velmora appends to the inbox file with image files and image notices (M messages) in the
// outbox; "send" appends image notices on command. See README.md.

#include "inbox_watcher.h"
#include "outbox_writer.h"

#include "foundation/platform/termination_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// The exit codes let a calling script tell apart bad arguments (64), an unusable inbox path (66),
// an outbox or image that cannot be written (73) and a failed pass under --once (74).
constexpr int UsageExitCode = 64;
constexpr int NoInputExitCode = 66;
constexpr int CannotCreateExitCode = 73;
constexpr int IoErrorExitCode = 74;

constexpr int MaximumImages = 100;
constexpr int MinimumIntervalMs = 10;

const char Usage[] =
    "usage: sidexis-sim watch --inbox <file> --outbox <file> [--images N] [--interval-ms M] [--once]\n"
    "       sidexis-sim send --outbox <file> --patid P --lastname L --firstname F\n"
    "                        [--birthday DD.MM.YYYY] [--image <name>]...\n";

// Flushing after each line matters when the output is a pipe or a file: it would otherwise sit in
// the buffer, and a program reading along would see the reports late.
void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Hands the exit code back so that callers can report and leave in one return statement. The usage
// text follows only for argument errors, where it helps.
int fail(int exitCode, const QString &message)
{
    printLine(stderr, QStringLiteral("sidexis-sim: ") + message);
    if (exitCode == UsageExitCode)
        std::fputs(Usage, stderr);
    return exitCode;
}

/// Parses the options after the command; the error text when they do not fit.
std::optional<QString> parse(QCommandLineParser &parser, const QStringList &arguments)
{
    // The parser expects the program name first and skips it, so the command at index 1 is cut
    // out: "sidexis-sim watch --once" is parsed as "sidexis-sim --once". Left in, the command
    // would show up as a positional argument and be refused below.
    if (!parser.parse(QStringList{arguments.value(0)} + arguments.mid(2)))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
    return std::nullopt;
}

// Names the first option that is absent or given with an empty value; the two cases are not told
// apart. The order of names therefore decides which one is reported.
std::optional<QString> missingOption(const QCommandLineParser &parser, const QStringList &names)
{
    for (const QString &name : names) {
        if (parser.value(name).isEmpty())
            return QStringLiteral("--%1 is required").arg(name);
    }
    return std::nullopt;
}

// An absent option gives the fallback, which is not checked against the range. No value means the
// option was given but is not a whole number from least to most: with 0 to 100, both "abc" and
// "101" end that way.
std::optional<int> number(const QCommandLineParser &parser, const QString &name, int fallback, int least, int most)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < least || value > most)
        return std::nullopt;
    return value;
}

/// The same rule Velmora applies to the file names it reads from notices.
bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || QDir::isAbsolutePath(name))
        return false;
    // Both kinds of slash and the colon are refused on every platform, so "scan.png" passes while
    // "a/b.png", "a\b.png" and "C:b.png" do not.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

/// Tabs and other controls would cut a field in two for Velmora's reader.
bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Checks the arguments, then the inbox, then the outbox, each with its own exit code, before the
// event loop starts. From there on a timer drives the passes until a termination request or, with
// --once, an idle inbox or the first error ends the loop.
int runWatch(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("inbox"), QString(), QStringLiteral("file")},
                       {QStringLiteral("outbox"), QString(), QStringLiteral("file")},
                       {QStringLiteral("images"), QString(), QStringLiteral("N")},
                       {QStringLiteral("interval-ms"), QString(), QStringLiteral("M")},
                       {QStringLiteral("once"), QString()}});
    if (const std::optional<QString> error = parse(parser, arguments))
        return fail(UsageExitCode, *error);
    if (const std::optional<QString> missing = missingOption(parser, {QStringLiteral("inbox"), QStringLiteral("outbox")}))
        return fail(UsageExitCode, *missing);
    // Zero is allowed: patients are then reported but get no images.
    const std::optional<int> images = number(parser, QStringLiteral("images"), 1, 0, MaximumImages);
    if (!images)
        return fail(UsageExitCode, QStringLiteral("--images must be a number from 0 to %1").arg(MaximumImages));
    const std::optional<int> interval = number(parser, QStringLiteral("interval-ms"), 500, MinimumIntervalMs, 3600000);
    if (!interval)
        return fail(UsageExitCode, QStringLiteral("--interval-ms must be a number of at least %1").arg(MinimumIntervalMs));
    const bool once = parser.isSet(QStringLiteral("once"));

    const QString inboxPath = parser.value(QStringLiteral("inbox"));
    const QFileInfo inbox(inboxPath);
    // Only the folder has to exist. The inbox file itself may be absent at the start and appear
    // later.
    if (!inbox.absoluteDir().exists())
        return fail(NoInputExitCode, QStringLiteral("inbox folder %1 does not exist").arg(inbox.absolutePath()));
    if (inbox.exists() && !inbox.isFile())
        return fail(NoInputExitCode, QStringLiteral("inbox %1 is not a file").arg(inboxPath));
    OutboxWriter outbox(parser.value(QStringLiteral("outbox")));
    if (Result<void> writable = outbox.checkWritable(); writable.isErr())
        return fail(CannotCreateExitCode, writable.error().message());

    InboxWatcher watcher(inboxPath, outbox, *images, [](const QString &line) { printLine(stdout, line); });
    // Ctrl-C, SIGTERM or, on Windows, the close request of QProcess::terminate end a watch.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [] { QCoreApplication::exit(0); });
    QTimer timer;
    timer.setInterval(*interval);
    // Holds the last failure printed, so that a lasting fault does not fill stderr at every tick:
    // the failures A, A, B print two lines.
    QString lastError;
    // Captures the locals by reference, which holds because exec() keeps this function on the
    // stack for as long as the timer can fire.
    const auto tick = [&] {
        const Result<void> passed = watcher.pass();
        if (passed.isErr()) {
            // A failed message is handled again by the next pass; say so once per failure.
            if (passed.error().message() != lastError)
                printLine(stderr, QStringLiteral("sidexis-sim: ") + passed.error().message());
            lastError = passed.error().message();
            // With --once the first failure ends the run; without it the timer keeps going and the
            // next tick tries again.
            if (once) {
                timer.stop();
                QCoreApplication::exit(IoErrorExitCode);
            }
            return;
        }
        // After a pass that succeeded, the same failure counts as new and is printed again.
        lastError.clear();
        // One good pass is not enough for --once: while the reader still holds a taken inbox, or
        // new content has arrived, the timer goes on ticking.
        if (once && watcher.isIdle()) {
            timer.stop();
            QCoreApplication::exit(0);
        }
    };
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start();
    // Runs the first pass at once instead of after a full interval. It goes through the event loop
    // because an exit() called before exec() would have no effect, and --once may want to exit on
    // this very pass.
    QTimer::singleShot(0, tick);
    return QCoreApplication::exec();
}

// Every argument is checked before the outbox writer is created, so a mistyped option sends no
// notice.
int runSend(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("outbox"), QString(), QStringLiteral("file")},
                       {QStringLiteral("patid"), QString(), QStringLiteral("P")},
                       {QStringLiteral("lastname"), QString(), QStringLiteral("L")},
                       {QStringLiteral("firstname"), QString(), QStringLiteral("F")},
                       {QStringLiteral("birthday"), QString(), QStringLiteral("DD.MM.YYYY")},
                       {QStringLiteral("image"), QString(), QStringLiteral("name")}});
    if (const std::optional<QString> error = parse(parser, arguments))
        return fail(UsageExitCode, *error);
    // Only the patient number must not be empty; Velmora puts it in for an empty last name.
    if (const std::optional<QString> missing = missingOption(parser, {QStringLiteral("outbox"), QStringLiteral("patid")}))
        return fail(UsageExitCode, *missing);
    // isSet() accepts an empty value given on purpose, such as --firstname "", which
    // missingOption() would turn down.
    for (const QString &name : {QStringLiteral("lastname"), QStringLiteral("firstname")}) {
        if (!parser.isSet(name))
            return fail(UsageExitCode, QStringLiteral("--%1 is required").arg(name));
    }
    const OutboxWriter::Patient patient{parser.value(QStringLiteral("lastname")),
                                        parser.value(QStringLiteral("firstname")),
                                        parser.value(QStringLiteral("birthday")), parser.value(QStringLiteral("patid"))};
    for (const QString &text : {patient.lastname, patient.firstname, patient.patid}) {
        if (hasControl(text))
            return fail(UsageExitCode, QStringLiteral("patient texts must not contain tabs or other control characters"));
    }
    // The birthday may be left out. Otherwise both tests have to pass: "1.2.2020" has only eight
    // characters, and "31.02.2020" has ten but is no real date.
    if (!patient.birthday.isEmpty()
        && (patient.birthday.size() != 10 || !QDate::fromString(patient.birthday, QStringLiteral("dd.MM.yyyy")).isValid()))
        return fail(UsageExitCode, QStringLiteral("--birthday \"%1\" is not a date DD.MM.YYYY").arg(patient.birthday));
    const QStringList names = parser.values(QStringLiteral("image"));
    // All names are checked before the first image is written, so a bad third name does not leave
    // two images already announced.
    for (const QString &name : names) {
        if (!isPlainFileName(name))
            return fail(UsageExitCode, QStringLiteral("--image \"%1\" is not a plain file name").arg(name));
    }

    OutboxWriter outbox(parser.value(QStringLiteral("outbox")));
    if (Result<void> writable = outbox.checkWritable(); writable.isErr())
        return fail(CannotCreateExitCode, writable.error().message());
    // Without --image, exactly one image is sent, under a fresh name made for the patient number.
    const QStringList images = names.isEmpty() ? QStringList{outbox.freshImageName(patient.patid)} : names;
    for (qsizetype i = 0; i < images.size(); ++i) {
        // Image numbers start at 1, as they do in a watch, and the file comes before its notice. A
        // failure stops the loop, but the images before it stay announced and their M lines are
        // already printed.
        if (Result<void> written = outbox.ensureImage(images.at(i), patient, static_cast<int>(i) + 1); written.isErr())
            return fail(CannotCreateExitCode, written.error().message());
        const Result<void> appended =
            outbox.appendNotice(patient, images.at(i), QStringLiteral("OPG"), QDateTime::currentDateTime());
        if (appended.isErr())
            return fail(CannotCreateExitCode, appended.error().message());
        printLine(stdout, QStringLiteral("M %1 %2").arg(patient.patid, images.at(i)));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sidexis-sim"));
    const QStringList arguments = QCoreApplication::arguments();
    // value() gives an empty string when there is no argument, which matches none of the commands
    // and ends in "no command given" below.
    const QString command = arguments.value(1);
    if (command == QLatin1String("watch"))
        return runWatch(arguments);
    if (command == QLatin1String("send"))
        return runSend(arguments);
    // Help that was asked for goes to stdout with exit code 0, while the usage text after an error
    // goes to stderr with 64.
    if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    return fail(UsageExitCode, command.isEmpty() ? QStringLiteral("no command given")
                                                 : QStringLiteral("unknown command \"%1\"").arg(command));
}
