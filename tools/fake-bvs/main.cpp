// fake-bvs: a stand-in for an imaging system's VDDS-media exchange programs
// (PATDATIMPORT, MMOINFEXPORT, MMOEXPORT). Started with the exchange file as its only
// argument, it answers in that file the way an imaging system does, steered by the
// scenario file fake-bvs.json beside the exchange file. See README.md.

#include "exchange_file.h"
#include "scenario.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

namespace {

constexpr int UsageExitCode = 64;
// Returned when the exchange file cannot be opened for reading; UsageExitCode covers a missing
// argument and surplus ones.
constexpr int UnreadableExitCode = 66;

// Resolves against the exchange file's absolute directory, so the scenario, log and copies are
// found whatever the working directory is.
QString besideExchangeFile(const QString &exchangeFile, const QString &name)
{
    return QFileInfo(exchangeFile).absoluteDir().filePath(name);
}

// Appends one compact JSON object per line, the form previousStarts reads back. The event is taken
// by value so that the process id and time can be added. If the log cannot be opened, the event is
// dropped and the run goes on.
void logEvent(const QString &exchangeFile, QJsonObject event)
{
    event.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    event.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    QFile log(besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs-runs.log")));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}

// Derives the run count from the log, the only memory between processes. Only "start" events
// count, so "helper-start" lines do not shift the numbering. A missing log gives 0, and the empty
// piece after the last newline parses to an empty object and is skipped.
int previousStarts(const QString &exchangeFile)
{
    QFile log(besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs-runs.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int starts = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("event")).toString() == QLatin1String("start"))
            ++starts;
    }
    return starts;
}

// Names the untouched copy of a run's request. The deferred helper builds its reply from it,
// because the exchange file itself may be deleted or replaced by then.
QString receivedCopy(const QString &exchangeFile, int run)
{
    return besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs-received-%1.ini").arg(run));
}

// Lets a scenario write values as numbers or booleans as well as strings: 7 becomes "7" and true
// becomes "true".
QString jsonText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// Makes an image id usable as a file name by replacing everything but letters, digits, hyphens and
// underscores, path separators and dots included: "IMG/1.2" becomes "IMG_1_2".
QString safeName(QString name)
{
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name;
}

// Writes the image count and one numbered section per image. With a count of 0 only COUNT=0 is
// written.
void listImages(ExchangeFile &file, int count)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    file.setValue(QStringLiteral("MMOS"), QStringLiteral("COUNT"), QString::number(count));
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("MMO%1").arg(i);
        file.setValue(section, QStringLiteral("MMOID"), QStringLiteral("IMG%1").arg(i));
        file.setValue(section, QStringLiteral("EXT"), QStringLiteral("PNG"));
        file.setValue(section, QStringLiteral("DATE"), today);
        // The seconds are the image number modulo 60, padded to two digits: image 5 gets 101505
        // and image 60 gets 101500.
        file.setValue(section, QStringLiteral("TIME"), QStringLiteral("1015%1").arg(i % 60, 2, 10, QLatin1Char('0')));
        file.setValue(section, QStringLiteral("TYPE"), QStringLiteral("R\u00f6ntgen"));
        file.setValue(section, QStringLiteral("TYPENR"), QString::number(i));
        file.setValue(section, QStringLiteral("COMMENT"), QStringLiteral("Aufnahme %1").arg(i));
        file.setValue(section, QStringLiteral("TEETH"), QStringLiteral("11 12"));
        file.setValue(section, QStringLiteral("XRAYCOMMENT"), QStringLiteral("OPG"));
        file.setValue(section, QStringLiteral("XRAYMS"), QStringLiteral("0.125"));
        file.setValue(section, QStringLiteral("XRAYCURRENT"), QStringLiteral("7"));
        file.setValue(section, QStringLiteral("XRAYVOLTAGE"), QStringLiteral("60.5"));
    }
}

// Every requested image is exported as a real, tiny PNG file.
void exportImages(ExchangeFile &file, const QString &exchangeFile)
{
    const QDir exportDir(besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs-export")));
    exportDir.mkpath(QStringLiteral("."));
    // The caller moves exported files away; a copy stays here so that tests can compare.
    const QDir sentDir(besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs-sent")));
    sentDir.mkpath(QStringLiteral("."));
    // A missing or non-numeric COUNT becomes 0, so nothing is exported.
    const int count = file.value(QStringLiteral("MMOIDS"), QStringLiteral("COUNT")).value_or(QString()).toInt();
    for (int j = 1; j <= count; ++j) {
        const QString key = QStringLiteral("MMOID%1").arg(j);
        const QString mmoid = file.value(QStringLiteral("MMOIDS"), key).value_or(QString());
        // An empty or missing id falls back to the position, so the second image becomes
        // image2.png.
        const QString path =
            exportDir.absoluteFilePath((mmoid.isEmpty() ? QStringLiteral("image%1").arg(j) : safeName(mmoid)) + QStringLiteral(".png"));
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(QColor(0x45, 0x4C, 0x99));
        // One pixel takes its colour from a hash of the path, so images with different names
        // normally differ in content and a mix-up can be noticed.
        image.setPixelColor(0, 0, QColor::fromRgb(static_cast<QRgb>(qHash(path))));
        // The path is entered under the same key as the requested id, and only once the file has
        // been saved.
        if (image.save(path, "PNG")) {
            file.setValue(QStringLiteral("MMOPATH"), key, path);
            const QString copy = sentDir.absoluteFilePath(QFileInfo(path).fileName());
            // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
            QFile::remove(copy);
            QFile::copy(path, copy);
        }
    }
}

// Applies the scenario's "set" object, where null means removal: {"MMOS": null} drops the section,
// {"MMOS": {"COUNT": null}} drops one key, and {"MMOS": {"COUNT": 3}} writes COUNT=3.
void applyOverrides(ExchangeFile &file, const QJsonObject &set)
{
    for (auto section = set.begin(); section != set.end(); ++section) {
        if (section.value().isNull()) {
            file.removeSection(section.key());
            continue;
        }
        const QJsonObject keys = section.value().toObject();
        for (auto key = keys.begin(); key != keys.end(); ++key) {
            if (key.value().isNull())
                file.removeKey(section.key(), key.key());
            else
                file.setValue(section.key(), key.key(), jsonText(key.value()));
        }
    }
}

// Starts from the request, so its sections stay in the reply, and puts the outcome into the
// request's first section. A "ready" reply exports images if that section is MMOIDS and lists them
// otherwise. A reply value other than "ready" and "error" leaves just the overrides to apply.
ExchangeFile buildReply(const QByteArray &request, const Scenario &scenario, const QString &exchangeFile)
{
    ExchangeFile file = ExchangeFile::parse(request);
    const QString status = file.firstSection();
    if (scenario.reply == QLatin1String("ready")) {
        if (status == QLatin1String("MMOIDS"))
            exportImages(file, exchangeFile);
        else
            listImages(file, scenario.images);
        file.setValue(status, QStringLiteral("READY"), QStringLiteral("1"));
    } else if (scenario.reply == QLatin1String("error")) {
        file.setValue(status, QStringLiteral("ERRORLEVEL"), QString::number(scenario.errorLevel));
        // There are three cases: null removes the text, a string replaces it, and an absent
        // setting leaves whatever the request contained.
        if (scenario.errorText.isNull())
            file.removeKey(status, QStringLiteral("ERRORTEXT"));
        else if (scenario.errorText.isString())
            file.setValue(status, QStringLiteral("ERRORTEXT"), scenario.errorText.toString());
        if (scenario.alsoReady)
            file.setValue(status, QStringLiteral("READY"), QStringLiteral("1"));
    }
    // Comes last so that a scenario can change or remove anything written above, READY included.
    applyOverrides(file, scenario.set);
    return file;
}

// Written beside and renamed, so the waiting side never reads half a reply. Windows refuses
// to rename over a file that is open, and the waiting side opens it to look for the answer:
// the rename is tried again for a while, as a Windows imaging system has to.
bool writeReply(const QString &exchangeFile, const ExchangeFile &reply)
{
    // Bounds the retries to ten seconds. Only a failed commit is retried; a failure to open ends
    // at once.
    const QDeadlineTimer patience(10000);
    for (;;) {
        // Each round writes the whole reply again through a new QSaveFile, and the exchange file
        // is replaced only by a successful commit.
        QSaveFile file(exchangeFile);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(reply.toBytes());
        if (file.commit())
            return true;
        if (patience.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// "lock" puts a directory in the file's place: on every platform reading it as a file
// fails, as it does for a file an imaging system holds open without sharing on Windows.
void applyFileAction(const QString &exchangeFile, const QString &action)
{
    // Both actions begin by removing the file, since a directory cannot be created where a file
    // still stands. Other values leave the file alone.
    if (action == QLatin1String("delete") || action == QLatin1String("lock"))
        QFile::remove(exchangeFile);
    if (action == QLatin1String("lock"))
        QDir().mkpath(exchangeFile);
}

void releaseLock(const QString &exchangeFile)
{
    // Only a directory is removed; an ordinary exchange file stays for writeReply to replace.
    if (QFileInfo(exchangeFile).isDir())
        QDir(exchangeFile).removeRecursively();
}

// Runs in the detached helper process. It receives the run number from runProgram instead of
// counting starts, so it loads the same scenario and the matching request copy.
int runDeferred(const QString &exchangeFile, int run)
{
    logEvent(exchangeFile, {{QStringLiteral("event"), QStringLiteral("helper-start")}, {QStringLiteral("run"), run}});
    const Scenario scenario = Scenario::load(besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs.json")), run);
    QThread::msleep(static_cast<unsigned long>(scenario.replyDelayMs));
    QFile request(receivedCopy(exchangeFile, run));
    // With reply "none" the lock is not released either, so the directory stays in the file's
    // place.
    if (request.open(QIODevice::ReadOnly) && scenario.reply != QLatin1String("none")) {
        // Must precede writeReply, which cannot put a file where the directory stands.
        releaseLock(exchangeFile);
        writeReply(exchangeFile, buildReply(request.readAll(), scenario, exchangeFile));
    }
    logEvent(exchangeFile, {{QStringLiteral("event"), QStringLiteral("helper-end")}, {QStringLiteral("run"), run}});
    return 0;
}

int runProgram(const QString &exchangeFile, const QStringList &arguments)
{
    // Counted before this run logs its own start: two earlier starts make this run 3.
    const int run = previousStarts(exchangeFile) + 1;
    // Logged before the request is opened, so a run that ends with UnreadableExitCode still
    // counts. Such a run has no "end" event.
    logEvent(exchangeFile, {{QStringLiteral("event"), QStringLiteral("start")},
                            {QStringLiteral("run"), run},
                            {QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                            {QStringLiteral("cwd"), QDir::currentPath()}});
    const Scenario scenario = Scenario::load(besideExchangeFile(exchangeFile, QStringLiteral("fake-bvs.json")), run);

    QFile file(exchangeFile);
    if (!file.open(QIODevice::ReadOnly))
        return UnreadableExitCode;
    const QByteArray request = file.readAll();
    // Closed before the reply is written or the file removed, as Windows refuses both while it is
    // open.
    file.close();
    QFile copy(receivedCopy(exchangeFile, run));
    if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        copy.write(request);
    // The copy must be complete on disk before the helper is started, because the helper reads its
    // request from there.
    copy.close();

    if (scenario.replyDelayMs > 0) {
        // The imaging system answers after its exchange program has returned.
        applyFileAction(exchangeFile, scenario.file);
        // The helper's delay runs alongside runMs, so the reply follows this program's end only if
        // replyDelayMs is the larger. With 500 and 100 it comes roughly 400 ms afterwards.
        QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--deferred"), QString::number(run), exchangeFile});
        QThread::msleep(static_cast<unsigned long>(scenario.runMs));
    } else {
        QThread::msleep(static_cast<unsigned long>(scenario.runMs));
        if (scenario.reply != QLatin1String("none"))
            writeReply(exchangeFile, buildReply(request, scenario, exchangeFile));
        // Here the action follows the reply, so "delete" and "lock" take away the answer just
        // written.
        applyFileAction(exchangeFile, scenario.file);
    }
    logEvent(exchangeFile, {{QStringLiteral("event"), QStringLiteral("end")},
                            {QStringLiteral("run"), run},
                            {QStringLiteral("exitCode"), scenario.exitCode}});
    return scenario.exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The form in which runProgram starts the helper: the marker, the run number and the exchange
    // file.
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("--deferred"))
        return runDeferred(arguments.at(2), arguments.at(1).toInt());
    if (arguments.isEmpty())
        return UsageExitCode;
    // The start is logged even with surplus arguments, so a test sees how it was started.
    const int exitCode = runProgram(arguments.first(), arguments);
    // With surplus arguments the run is carried out in full, but its own exit code gives way to
    // UsageExitCode.
    return arguments.size() == 1 ? exitCode : UsageExitCode;
}
