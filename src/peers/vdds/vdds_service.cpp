/*
 * Carries out exchanges with imaging systems: an INI request is written, the system's program is
 * started with the file's path, and the same file is polled until the system reports success or an
 * error in it. The three public operations build the request and an Exchange describing their
 * differences, then hand both to _runExchange. That one waits for the system's turn, claims a file
 * name, delegates to _exchangeSteps and cleans up whatever the result. Queue, file names, programs
 * and the stop flag live in Shared, which running coroutines co-own, so they can outlast the
 * service.
 */
#include "peers/vdds/vdds_service.h"

#include "foundation/log/log_service.h"
#include "foundation/utils/ini_parser.h"
#include "foundation/utils/latin1_transliterator.h"
#include "foundation/utils/vdds_date_utils.h"
#include "peers/vdds/exchange_file_names.h"
#include "peers/vdds/exchange_programs.h"
#include "peers/vdds/exchange_queue.h"
#include "peers/vdds/exchanges_in_progress.h"
#include "peers/vdds/program_run.h"
#include "peers/vdds/vdds_reply.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <exception>
#include <filesystem>
#include <utility>

// What distinguishes one kind of exchange from another, plus the order it belongs to. _runExchange
// and _exchangeSteps take it by value, so the coroutine keeps its own copy across suspensions.
struct VddsService::Exchange
{
    /// The exchange's name in texts: "PATDATIMPORT", "MMOINFEXPORT", "MMOEXPORT".
    QString name;
    // Start of the exchange file's name; _exchangeFileName appends the cleaned patient number and
    // ".INI".
    QString filePrefix;
    /// The section Velmora writes and in which the system sets READY and ERRORLEVEL.
    QString statusSection;
    // Upper limit of program starts; a further start follows only a non-zero exit code.
    int maxRuns;
    // Reported when the last run ended with a non-zero exit code and no reply came before the
    // deadline either.
    ErrorCode processError;
    // Reported when the system itself sets a non-zero ERRORLEVEL in the reply.
    ErrorCode bvsError;
    ErrorCode timeout;
    /// The order's patient number, for log lines.
    QString patid;
    /// The imaging system's key: its exchanges run one after another.
    QString systemKey;
    /// The order's key, for telling which order a stop interrupts.
    QString orderId;
};

// State common to the exchanges of one service. It is held by shared_ptr because a suspended
// exchange still has to release its turn and its file name after the service is gone.
struct VddsService::Shared
{
    ExchangeQueue queue;
    ExchangeFileNames fileNames;
    ExchangePrograms programs;
    ExchangesInProgress inProgress;
    /// Set by the program's stop: no exchange waits any longer, none starts.
    bool interrupted = false;
};

namespace {

// Velmora's own key as a PVS in the VDDS-media registry.
constexpr QLatin1String PvsName("KALTMARK_QUILLON");

QString optionalText(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// The key that puts exchanges in the same queue: the row's pkUuid, or the system's bvs name for a
// row that has none.
QString systemKeyOf(const System &system)
{
    return system.pkUuid.isEmpty() ? system.bvs : system.pkUuid;
}

// The reply's image entries, with what was left out logged.
VddsStage3Result imageEntries(const IniDocument &reply, int count, int maxImages)
{
    VddsReply::ImageList list = VddsReply::imageEntries(reply, count, maxImages);
    for (const VddsReply::RefusedExtension &refused : list.refusedExtensions)
        LogService::w(QStringLiteral("VDDS image %1: extension \"%2\" is not a plain file name part, image "
                                     "stored without extension").arg(refused.mmoid, refused.ext));
    if (list.present > list.listed.mmos.size())
        LogService::w(QStringLiteral("VDDS reply lists %1 images; only the first %2 are taken")
                          .arg(list.present)
                          .arg(list.listed.mmos.size()));
    // The explicit move is needed: a member of a local is not moved by a plain return and the
    // whole list would be copied.
    return std::move(list.listed);
}

// The reply's exported files, with what was left out logged.
VddsStage4Result exportedImages(const IniDocument &reply, const System &system, int maxImages)
{
    VddsReply::ExportList list =
        VddsReply::exportedImages(reply, system.mmoexportOs == QStringLiteral("3"), maxImages);
    if (list.present > list.exported.images.size())
        LogService::w(QStringLiteral("VDDS export reply lists %1 images; only the first %2 are taken")
                          .arg(list.present)
                          .arg(list.exported.images.size()));
    return std::move(list.exported);
}

// The type behind an exception_ptr can be found only by rethrowing it. An error without a cause,
// or with a cause of another type, counts as no file system failure.
bool isFileSystemFailure(const AppError &error)
{
    if (!error.cause())
        return false;
    try {
        std::rethrow_exception(error.cause());
    } catch (const std::filesystem::filesystem_error &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Prefers the trace an AppError recorded where it arose. An AppError without one, or an exception
// of another type, gets the trace of this call instead.
StackTrace traceOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &error) {
        if (error.stackTrace())
            return *error.stackTrace();
    } catch (...) {
    }
    return StackTrace::current();
}

} // namespace

VddsService::VddsService(std::chrono::milliseconds replyDeadline, std::chrono::milliseconds pollInterval,
                         std::chrono::milliseconds restartDelay, std::chrono::milliseconds stillRunningNotice,
                         int maxImagesPerReply, std::optional<std::chrono::milliseconds> programWait)
    : m_timing{replyDeadline, pollInterval, restartDelay, stillRunningNotice, programWait.value_or(replyDeadline)}
    , m_maxImagesPerReply(maxImagesPerReply)
    , m_shared(std::make_shared<Shared>())
{
}

VddsService::~VddsService()
{
    // An exchange that still runs keeps the shared part alive: the stop is logged here.
    if (m_shared)
        m_shared->programs.logStillRunning();
}

// The reference points into Shared, so it must not be used once the service and its last running
// exchange are gone.
ExchangePrograms &VddsService::programs() const
{
    return m_shared->programs;
}

QList<ExchangeInProgress> VddsService::exchangesInProgress() const
{
    return m_shared->inProgress.list();
}

QString VddsService::interruptedText(const QString &exchange)
{
    return exchange + QStringLiteral(" interrupted: Velmora stopped during the exchange");
}

void VddsService::interruptAll()
{
    // The flag is set before the waits are ended: an exchange whose wait returns reads it to
    // choose between an interruption and a timeout. Exchanges that are queued or sleeping see it
    // when they next resume.
    m_shared->interrupted = true;
    m_shared->programs.stopWaiting();
}

// The public operations read members only before their first suspension; afterwards they
// work on copies, so a service destroyed during an exchange is never touched.

QCoro::Task<Result<std::optional<VddsStage3Result>>> VddsService::runPatdatimport(Patient order, System system,
                                                                                  QString exchangeDir)
{
    // One run only: a non-zero exit code is not followed by a restart, but the reply is still
    // polled for. File prefix and status section are both PATIENT here.
    const Exchange exchange{QStringLiteral("PATDATIMPORT"), QStringLiteral("PATIENT"), QStringLiteral("PATIENT"), 1,
                            ErrorCode::Stage1ProcessError, ErrorCode::Stage1BvsError, ErrorCode::Stage1Timeout, order.patid, systemKeyOf(system),
                            order.pkUuid};
    const QString program = optionalText(system.patdatimport);
    // Checked before _runExchange, so a system without this module takes no turn in the queue and
    // leaves no file behind.
    if (program.isEmpty())
        co_return Err(AppError(exchange.name + QStringLiteral(" module path not configured")));

    // A missing makemmos counts as 0, as it does for the DATE rule.
    const int makemmos = order.makemmos.value_or(0);
    const QString &section = exchange.statusSection;
    IniDocument request;
    request.setValue(section, QStringLiteral("PVS"), PvsName);
    request.setValue(section, QStringLiteral("BVS"), order.bvs);
    request.setValue(section, QStringLiteral("PATID"), order.patid);
    // The file holds one byte per character: names go in their nearest Latin-1 form, the
    // order keeps them as submitted.
    const QString lastname = Latin1Transliterator::transliterate(order.lastname);
    const QString firstname = Latin1Transliterator::transliterate(order.firstname);
    const std::optional<QString> doctor =
        order.doctor ? std::optional<QString>(Latin1Transliterator::transliterate(*order.doctor)) : std::nullopt;
    request.setValue(section, QStringLiteral("LASTNAME"), lastname);
    request.setValue(section, QStringLiteral("FIRSTNAME"), firstname);
    request.setValue(section, QStringLiteral("BIRTHDAY"),
                     order.birthday ? VddsDateUtils::format(*order.birthday) : QString());
    request.setValue(section, QStringLiteral("INFO"), QString::number(makemmos));
    request.setValue(section, QStringLiteral("MAKEMMOS"), QString::number(makemmos));
    // ERRORLEVEL and READY start at 0 because the first poll may read this very request back: 0 in
    // both means neither an error nor a finished reply, so polling goes on.
    request.setValue(section, QStringLiteral("ERRORLEVEL"), QStringLiteral("0"));
    request.setValue(section, QStringLiteral("ERRORTEXT"), QString());
    request.setValue(section, QStringLiteral("READY"), QStringLiteral("0"));
    // DOCTOR and SEX are left out when the order has none, whereas a missing birthday is written
    // as an empty value.
    if (doctor)
        request.setValue(section, QStringLiteral("DOCTOR"), *doctor);
    if (order.sex)
        request.setValue(section, QStringLiteral("SEX"), *order.sex);
    // The date goes out only with MAKEMMOS=1; for another value the key is absent even if the
    // order has a date.
    if (makemmos == 1 && order.date)
        request.setValue(section, QStringLiteral("DATE"), VddsDateUtils::format(*order.date));

    LogService::i(QStringLiteral("PATDATIMPORT %1 (BVS: %2)").arg(order.patid, order.bvs));
    // The names stay out of the log.
    if (lastname != order.lastname || firstname != order.firstname || doctor != order.doctor)
        LogService::i(QStringLiteral("VddsService: order %1: name transliterated to Latin-1").arg(order.pkUuid));
    const QString filePath = QDir(exchangeDir).filePath(_exchangeFileName(exchange.filePrefix, order.patid));
    const int maxImages = m_maxImagesPerReply;
    const Result<IniDocument> reply = co_await _runExchange(exchange, program, filePath, request, m_timing, m_shared);
    if (reply.isErr())
        co_return Err(reply.error());

    bool countOk = false;
    const int count = reply.value().value(QStringLiteral("MMOS"), QStringLiteral("COUNT")).value_or(QString()).toInt(&countOk, 10);
    // A missing, unreadable or zero count gives an Ok without a list, which the caller can tell
    // apart from both an error and a list of images.
    if (!countOk || count == 0)
        co_return Ok(std::optional<VddsStage3Result>());
    VddsStage3Result listed = imageEntries(reply.value(), count, maxImages);
    // A count without a single image section lists no image either.
    if (count > 0 && listed.mmos.isEmpty())
        co_return Ok(std::optional<VddsStage3Result>());
    co_return Ok(std::optional<VddsStage3Result>(std::move(listed)));
}

QCoro::Task<Result<VddsStage3Result>> VddsService::runMmoinfexport(Patient order, int searchDayOffset, System system,
                                                                   QString exchangeDir)
{
    // Here the system answers in section PATID, while the file name starts with MMOINFEXPORT. Up
    // to three runs are made.
    const Exchange exchange{QStringLiteral("MMOINFEXPORT"), QStringLiteral("MMOINFEXPORT"), QStringLiteral("PATID"), 3,
                            ErrorCode::Stage3ProcessError, ErrorCode::Stage3BvsError, ErrorCode::Stage3Timeout, order.patid, systemKeyOf(system),
                            order.pkUuid};
    const QString program = optionalText(system.mmoinfexport);
    if (program.isEmpty())
        co_return Err(AppError(exchange.name + QStringLiteral(" module path not configured")));

    const QString &section = exchange.statusSection;
    IniDocument request;
    request.setValue(section, QStringLiteral("PVS"), PvsName);
    request.setValue(section, QStringLiteral("BVS"), order.bvs);
    request.setValue(section, QStringLiteral("PATID"), order.patid);
    // An order without a date asks from searchDayOffset days before now; an offset of 0 gives
    // today.
    request.setValue(section, QStringLiteral("DATE"),
                     order.date ? VddsDateUtils::format(*order.date) : _vddsDate(searchDayOffset));
    request.setValue(section, QStringLiteral("ERRORLEVEL"), QStringLiteral("0"));
    request.setValue(section, QStringLiteral("ERRORTEXT"), QString());
    request.setValue(section, QStringLiteral("READY"), QStringLiteral("0"));

    LogService::i(QStringLiteral("MMOINFEXPORT %1 (BVS: %2)").arg(order.patid, order.bvs));
    const QString filePath = QDir(exchangeDir).filePath(_exchangeFileName(exchange.filePrefix, order.patid));
    const int maxImages = m_maxImagesPerReply;
    const Result<IniDocument> reply = co_await _runExchange(exchange, program, filePath, request, m_timing, m_shared);
    if (reply.isErr())
        co_return Err(reply.error());
    // Unlike runPatdatimport, a missing or zero count yields an empty list and not an absent one.
    co_return Ok(imageEntries(reply.value(),
                              VddsReply::wholeNumberOrZero(reply.value().value(QStringLiteral("MMOS"), QStringLiteral("COUNT"))),
                              maxImages));
}

QCoro::Task<Result<VddsStage4Result>> VddsService::runMmoexport(QList<Mmo> mmos, Patient order, System system,
                                                                QString exchangeDir)
{
    // With nothing to fetch, the call succeeds at once, even if the system has no export module
    // configured.
    if (mmos.isEmpty())
        co_return Ok(VddsStage4Result{});

    const Exchange exchange{QStringLiteral("MMOEXPORT"), QStringLiteral("MMOEXPORT"), QStringLiteral("MMOIDS"), 3,
                            ErrorCode::Stage4ProcessError, ErrorCode::Stage4BvsError, ErrorCode::Stage4Timeout, order.patid, systemKeyOf(system),
                            order.pkUuid};
    const QString program = optionalText(system.mmoexport);
    if (program.isEmpty())
        co_return Err(AppError(exchange.name + QStringLiteral(" module path not configured")));

    const QString &section = exchange.statusSection;
    IniDocument request;
    request.setValue(section, QStringLiteral("PVS"), PvsName);
    request.setValue(section, QStringLiteral("COUNT"), QString::number(mmos.size()));
    request.setValue(section, QStringLiteral("ERRORLEVEL"), QStringLiteral("0"));
    request.setValue(section, QStringLiteral("ERRORTEXT"), QString());
    request.setValue(section, QStringLiteral("READY"), QStringLiteral("0"));
    // The numbers start at 1: two images give COUNT=2 with MMOID1 and MMOID2. The status section
    // MMOIDS is also where exportedImages later looks up the identifier belonging to each path.
    for (qsizetype i = 0; i < mmos.size(); ++i)
        request.setValue(section, QStringLiteral("MMOID") + QString::number(i + 1), optionalText(mmos.at(i).mmoid));

    LogService::i(QStringLiteral("MMOEXPORT %1: %2 image(s) (BVS: %3)").arg(order.patid).arg(mmos.size()).arg(order.bvs));
    const QString filePath = QDir(exchangeDir).filePath(_exchangeFileName(exchange.filePrefix, order.patid));
    const int maxImages = m_maxImagesPerReply;
    const Result<IniDocument> reply = co_await _runExchange(exchange, program, filePath, request, m_timing, m_shared);
    if (reply.isErr())
        co_return Err(reply.error());
    co_return Ok(exportedImages(reply.value(), system, maxImages));
}

// Wraps the steps of an exchange in what must be undone afterwards. The parameters are taken by
// value because they have to live in the coroutine's frame while it is suspended. Every path out,
// including an exception from the steps, gives back the turn and the entry in inProgress.
QCoro::Task<Result<IniDocument>> VddsService::_runExchange(Exchange exchange, QString program, QString wantedPath,
                                                           IniDocument request, Timing timing,
                                                           std::shared_ptr<Shared> shared)
{
    // Entered before the wait for the turn, so exchangesInProgress also lists those still queued
    // behind another one of the same system.
    const quint64 running = shared->inProgress.begin(exchange.orderId, exchange.name);
    co_await shared->queue.acquire(exchange.systemKey);
    // The stop may have come while this exchange was queued. Its turn is handed on all the same,
    // since the others waiting for this system must get theirs to notice the stop.
    if (shared->interrupted) {
        shared->queue.release(exchange.systemKey);
        shared->inProgress.end(running);
        co_return Err(_interruptedError(exchange));
    }
    // From here on only the returned path counts, for writing, polling, deleting and releasing;
    // wantedPath is no more than the request.
    const QString filePath = shared->fileNames.take(wantedPath);
    shared->inProgress.setFile(running, filePath);
    std::optional<Result<IniDocument>> outcome;
    try {
        outcome.emplace(co_await _exchangeSteps(exchange, program, filePath, request, timing, shared));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Turned into an Err instead of passing on, so that the clean-up below runs and callers
        // see a single kind of failure.
        outcome.emplace(Err(_unexpectedError(exchange, failure, traceOf(failure))));
    }
    // The file goes before its name is released: in the other order a following exchange could
    // claim the name and have its new file deleted here. The turn is released after both.
    _tryDelete(filePath);
    shared->fileNames.release(filePath);
    shared->queue.release(exchange.systemKey);
    shared->inProgress.end(running);
    co_return std::move(*outcome);
}

// Works in two phases: up to maxRuns program starts until one exits with 0, then polling of the
// file until a reply, the deadline or a stop. Clean-up is left to _runExchange, so the early
// returns here need none, apart from settling what becomes of programRun.
QCoro::Task<Result<IniDocument>> VddsService::_exchangeSteps(Exchange exchange, QString program, QString filePath,
                                                             IniDocument request, Timing timing,
                                                             std::shared_ptr<Shared> shared)
{
    // Holds the exit code error of the latest run. It is not returned at once, because a program
    // may exit with an error code and the reply still arrive.
    std::optional<AppError> processError;
    for (int run = 1;; ++run) {
        // Written anew before each run, so that a restarted program finds the original request and
        // not what a failed run left in the file.
        const Result<void> written = co_await IniParser::writeFile(filePath, request);
        if (written.isErr()) {
            const AppError &failure = written.error();
            // Only file system failures are reported with their own text as an I/O error; anything
            // else gets the general text and its details go to the log.
            if (!isFileSystemFailure(failure)) {
                co_return Err(_unexpectedError(exchange, std::make_exception_ptr(failure),
                                               failure.stackTrace().value_or(StackTrace::current())));
            }
            const QString message = exchange.name + QStringLiteral(" I/O error: ") + failure.message();
            LogService::e(message, describeException(failure.cause()), failure.stackTrace());
            co_return Err(AppError(message, std::nullopt, failure.cause(), failure.stackTrace()));
        }

        // Windows exchange programs split their argument at "\" only.
        ProgramRun *const programRun =
            shared->programs.create(program, {QDir::toNativeSeparators(filePath)}, timing.stillRunningNotice);
        // The program may be the imaging software itself, open while the X-ray is taken:
        // it is never killed. It is awaited as long as a reply is, so that one hanging
        // behind a dialog nobody answers holds neither its system nor the callers for ever.
        QObject::connect(programRun, &ProgramRun::stillRunning, programRun,
                         [name = exchange.name, program, patid = exchange.patid, notice = timing.stillRunningNotice] {
                             const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(notice).count();
                             LogService::w(QStringLiteral("%1: %2 still running after %3 s (patient %4)")
                                               .arg(name, program, QString::number(seconds), patid));
                         });
        const ProgramRun::Outcome ended = co_await programRun->run(timing.programWait);
        if (ended.kind == ProgramRun::Outcome::Kind::StillRunning) {
            // The program may still write its file: the name stays taken until it has ended.
            shared->fileNames.hold(filePath);
            // A strong pointer here would keep Shared alive for as long as the program runs. With
            // the weak one, a program that ends after Shared is gone has nothing left to release.
            QObject::connect(programRun, &ProgramRun::ended, &shared->programs,
                             [weak = std::weak_ptr<Shared>(shared), filePath] {
                                 if (const std::shared_ptr<Shared> alive = weak.lock())
                                     alive->fileNames.release(filePath);
                             });
            // An abandoned run is not released here as a finished one is. The caller gets its
            // error now, while the program goes on.
            shared->programs.abandon(programRun, exchange.systemKey, exchange.name);
            co_return Err(shared->interrupted ? _interruptedError(exchange) : _timeoutError(exchange));
        }
        shared->programs.release(programRun);
        if (ended.kind == ProgramRun::Outcome::Kind::FailedToStart) {
            // The unexpected-error text alone would leave the cause in the log: the text staff
            // and the PVS get names the program and the system's reason as well.
            const StackTrace trace = StackTrace::current();
            // Two errors are built: this one holds the plain reason for the log and the cause, the
            // returned one holds the text shown to people. A failed start is final and not
            // retried.
            const AppError failure(QStringLiteral("Cannot start %1: %2").arg(program, ended.errorText), std::nullopt,
                                   nullptr, trace);
            const QString message = exchange.name + QStringLiteral(" unexpected error");
            LogService::e(message, failure.toString(), trace);
            co_return Err(AppError(message
                                       + QStringLiteral(": program \"%1\" could not be started: %2")
                                             .arg(QDir::toNativeSeparators(program), ended.errorText),
                                   std::nullopt, std::make_exception_ptr(failure), trace));
        }

        if (ended.exitCode != 0) {
            processError.emplace(QStringLiteral("BVS %1 exited with code %2").arg(exchange.name).arg(ended.exitCode),
                                 exchange.processError);
        } else {
            // A successful restart clears the earlier failure: exit codes 2, 2, 0 leave no process
            // error, and a missing reply is then a timeout. Codes 2, 2, 2 keep the last one, and
            // polling follows nonetheless.
            processError.reset();
        }
        if (ended.exitCode == 0 || run >= exchange.maxRuns)
            break;
        co_await QCoro::sleepFor(timing.restartDelay);
        // Checked after the pause so that a stop during it does not start the program again.
        if (shared->interrupted)
            co_return Err(_interruptedError(exchange));
    }

    // Counted from the end of the last run: the program's own run time is not part of it.
    const QDeadlineTimer deadline(timing.replyDeadline);
    // Stop and deadline are tested ahead of each read, so a stop is noticed at the latest after
    // the current read and one poll interval.
    for (;;) {
        if (shared->interrupted)
            co_return Err(_interruptedError(exchange));
        if (deadline.hasExpired()) {
            // The exit code error says more than a timeout, so it takes precedence when the last
            // run failed.
            if (processError)
                co_return Err(*processError);
            co_return Err(_timeoutError(exchange));
        }
        // A file the system has deleted or still holds open fails to read; it is read again
        // at the next poll.
        Result<IniDocument> read = co_await IniParser::readFile(filePath);
        if (read.isOk()) {
            const IniDocument &reply = read.value();
            const QString &section = exchange.statusSection;
            // ERRORLEVEL wins over READY: a reply setting both is an error.
            if (VddsReply::wholeNumberOrZero(reply.value(section, QStringLiteral("ERRORLEVEL"))) != 0) {
                const QString text = reply.value(section, QStringLiteral("ERRORTEXT"))
                                         .value_or(QStringLiteral("BVS %1 error").arg(exchange.name));
                co_return Err(AppError(text, exchange.bvsError));
            }
            // Only the value 1 completes the exchange. The document is moved out of read, so the
            // reference reply must not be used after this.
            if (VddsReply::wholeNumberOrZero(reply.value(section, QStringLiteral("READY"))) == 1)
                co_return Ok(std::move(read).value());
        }
        co_await QCoro::sleepFor(timing.pollInterval);
    }
}

// Patient numbers "12/34" and "12:34" both become 12_34, giving PATIENT12_34.INI with the prefix
// PATIENT. The mapping is thus not unique, and _runExchange claims the name through fileNames
// before using it.
QString VddsService::_exchangeFileName(const QString &prefix, const QString &patid)
{
    // The patid comes from the REST API. Path separators, drive colons, wildcard and
    // reserved characters and control characters are replaced, so the name stays a plain
    // name inside the exchange directory; ".." without a separator is harmless there.
    static constexpr QStringView unsafe(u"<>:\"/\\|?*");
    QString safe;
    safe.reserve(patid.size());
    for (const QChar c : patid) {
        const char16_t code = c.unicode();
        safe += code < 0x20 || code == 0x7F || unsafe.contains(c) ? QChar(u'_') : c;
    }
    return prefix + safe + QStringLiteral(".INI");
}

// Carries no ErrorCode, unlike timeouts and errors of the system; the text is the one
// interruptedText gives to callers outside.
AppError VddsService::_interruptedError(const Exchange &exchange)
{
    return AppError(interruptedText(exchange.name));
}

// Logs as well as builds the error, so a caller must not log the same failure again.
AppError VddsService::_unexpectedError(const Exchange &exchange, const std::exception_ptr &failure,
                                       const StackTrace &trace)
{
    // The failure itself stays in the log and in the cause: staff and the PVS get the
    // exchange's name.
    const QString message = exchange.name + QStringLiteral(" unexpected error");
    LogService::e(message, describeException(failure), trace);
    return AppError(message, std::nullopt, failure, trace);
}

AppError VddsService::_timeoutError(const Exchange &exchange)
{
    return AppError(exchange.name + QStringLiteral(" timeout: BVS did not set READY=1 within 60s"), exchange.timeout);
}

// Best effort: a file that is missing or cannot be removed is ignored, since the exchange's result
// is already settled by then.
void VddsService::_tryDelete(const QString &path)
{
    try {
        QFile::remove(path);
    } catch (...) {
    }
}

QString VddsService::_vddsDate(int days)
{
    // Widening to qint64 comes first because the seconds would overflow a 32-bit int from 24856
    // days on. A positive number of days goes back in time.
    return VddsDateUtils::format(QDateTime::currentDateTime().addSecs(-qint64(days) * 24 * 60 * 60));
}
