#pragma once

#include "foundation/errors/result.h"
#include "foundation/utils/ini_document.h"
#include "peers/vdds/exchanges_in_progress.h"
#include "domain/entities/mmo.h"
#include "domain/entities/patient.h"
#include "domain/entities/system.h"
#include "domain/services/i_vdds_patient_import.h"
#include "domain/services/vdds_stage3_result.h"
#include "domain/services/vdds_stage4_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ExchangePrograms;

/// Carries out the three VDDS-media exchanges with an imaging system: writes an INI
/// exchange file into the given directory, starts the system's exchange program in the
/// program's own folder with that file as its only argument (in the platform's native
/// form), waits for the program to end and then re-reads the file until the system has set
/// READY=1 or reported an error. The exchange file is deleted whatever the outcome. Every
/// outcome is returned as a Result; the operations do not throw.
///
/// The file holds one byte per character (ISO 8859-1): the names of an order (last name,
/// first name, doctor) are written in their nearest Latin-1 form, and a line without the
/// names logs that they were changed. Other text outside Latin-1 fails the exchange.
///
/// The file name carries the order's patid; characters that could leave the exchange
/// directory or that file names cannot hold are replaced by "_" in the name only, and a name
/// still in use by another exchange gets a number ("_2") before ".INI".
///
/// The exchanges of one imaging system run one after another, in the order they were asked
/// for; those of different systems run side by side. A program is awaited at most for the
/// reply wait: one that runs longer ends its exchange with the stage's timeout error and is
/// left running, owned by `programs()`.
class VddsService : public IVddsPatientImport
{
public:
    /// The most images one reply may list by default; the rest are left out (and logged), so
    /// that a reply of a few bytes cannot make the program allocate without bound.
    static constexpr int DefaultMaxImagesPerReply = 10000;

    /// `replyDeadline`: how long after the end of the last program run the reply is awaited.
    /// `pollInterval`: the wait between two readings of the exchange file.
    /// `restartDelay`: the wait before MMOINFEXPORT or MMOEXPORT is run again after a
    /// non-zero exit code. The exchange waits for the program to end for at most
    /// `programWait` (none: as long as `replyDeadline`); one still running after
    /// `stillRunningNotice` is logged once at warning level.
    explicit VddsService(std::chrono::milliseconds replyDeadline = std::chrono::seconds(60),
                         std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500),
                         std::chrono::milliseconds restartDelay = std::chrono::seconds(2),
                         std::chrono::milliseconds stillRunningNotice = std::chrono::minutes(5),
                         int maxImagesPerReply = DefaultMaxImagesPerReply,
                         std::optional<std::chrono::milliseconds> programWait = std::nullopt);
    VddsService(VddsService &&) noexcept = default;
    VddsService &operator=(VddsService &&) noexcept = default;
    /// Logs the exchange programs that still run.
    ~VddsService() override;

    /// The exchange programs that run now, and those given up on.
    ExchangePrograms &programs() const;
    /// The exchanges asked for that have not ended, in the order they were asked for.
    QList<ExchangeInProgress> exchangesInProgress() const;
    /// The error text of an order whose exchange (e.g. "PATDATIMPORT") a stop interrupted.
    static QString interruptedText(const QString &exchange);
    /// For the program's stop: every exchange in progress ends at its next step (at once
    /// when it waits for its program, which goes on by itself) with the interrupted text as
    /// its error, and none starts any more.
    void interruptAll();

    /// Hands the order's patient data to the imaging system. Ok without a value when the
    /// reply lists no images, Ok with the listed images otherwise.
    QCoro::Task<Result<std::optional<VddsStage3Result>>> runPatdatimport(Patient order, System system,
                                                                         QString exchangeDir) override;

    /// Asks for the images the system holds for the patient from the order's date on, or,
    /// for an order without date, from `searchDayOffset` days before today on.
    QCoro::Task<Result<VddsStage3Result>> runMmoinfexport(Patient order, int searchDayOffset, System system,
                                                          QString exchangeDir);

    /// Asks the system to export the given images as files. No images: Ok with an empty
    /// list at once, without starting a program.
    QCoro::Task<Result<VddsStage4Result>> runMmoexport(QList<Mmo> mmos, Patient order, System system,
                                                       QString exchangeDir);

private:
    struct Exchange;
    struct Shared;
    struct Timing
    {
        std::chrono::milliseconds replyDeadline;
        std::chrono::milliseconds pollInterval;
        std::chrono::milliseconds restartDelay;
        std::chrono::milliseconds stillRunningNotice;
        std::chrono::milliseconds programWait;
    };

    /// Writes the file, runs the program, awaits the reply and deletes the file; returns
    /// the reply as read when READY=1 was seen. Catches every failure.
    /// Waits for the system's earlier exchanges first.
    static QCoro::Task<Result<IniDocument>> _runExchange(Exchange exchange, QString program, QString filePath,
                                                         IniDocument request, Timing timing,
                                                         std::shared_ptr<Shared> shared);
    static QCoro::Task<Result<IniDocument>> _exchangeSteps(Exchange exchange, QString program, QString filePath,
                                                           IniDocument request, Timing timing,
                                                           std::shared_ptr<Shared> shared);
    /// The exchange file's name: prefix, patid made safe for a file name, ".INI".
    static QString _exchangeFileName(const QString &prefix, const QString &patid);
    /// The stage's timeout error, for a reply or a program that did not come in time.
    static AppError _timeoutError(const Exchange &exchange);
    /// The error of an exchange that the program's stop interrupted.
    static AppError _interruptedError(const Exchange &exchange);
    /// "{exchange} unexpected error", with `failure` as its cause; the failure is logged.
    static AppError _unexpectedError(const Exchange &exchange, const std::exception_ptr &failure,
                                     const StackTrace &trace);
    /// Deletes the file, ignoring every failure.
    static void _tryDelete(const QString &path);
    /// Today's local date-time minus `days` whole 24-hour steps, in VDDS form.
    static QString _vddsDate(int days);

    Timing m_timing;
    int m_maxImagesPerReply;
    /// Kept alive by every exchange that runs, so a service destroyed meanwhile is not needed.
    std::shared_ptr<Shared> m_shared;
};
