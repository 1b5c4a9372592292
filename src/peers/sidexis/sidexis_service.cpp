/*
 * Sends one order to an imaging system by building two messages and appending them to the system's
 * inbox file. Settings are awaited first, then both messages are built in memory, and only then
 * does a job on the pool open the inbox and write them in order. Failures after the inbox path
 * check pass through sendFailure, which logs them and gives them one error code.
 */
#include "peers/sidexis/sidexis_service.h"

#include "foundation/log/log_service.h"
#include "foundation/platform/host_name.h"
#include "foundation/platform/shared_file_open.h"
#include "workflow/settings_service.h"
#include "peers/sidexis/sidexis_message.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <exception>

namespace {

// Milliseconds for which a failing open of the inbox is tried again.
constexpr int InboxOpenPatienceMs = 2000;

// The conversion to local time comes before the date is cut off: 23:00 UTC on 14 March is 15 March
// in a zone one hour ahead, and cutting first would give the day before.
QString dateOrEmpty(const std::optional<QDateTime> &value, QString (*format)(const QDate &))
{
    return value ? format(value->toLocalTime().date()) : QString();
}

// A write that takes fewer bytes than the message holds counts as a failure too.
Result<void> appendMessage(QFile &file, const QByteArray &message)
{
    // The file is unbuffered, so this is one write call: a reader never sees half a message
    // of ours mixed with another writer's bytes.
    if (file.write(message) != message.size())
        return Err(AppError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString())));
    return Ok();
}

// What the caller gets for any failure after the inbox was found configured; logged here.
AppError sendFailure(const QString &text, std::exception_ptr cause)
{
    LogService::e(QStringLiteral("SidexisService: Fehler beim Senden"), text, StackTrace::current());
    return AppError(text, ErrorCode::SidexisSendError, std::move(cause));
}

// Keeps the original failure as the cause, so its own code is not lost behind the send error's.
AppError sendFailure(const AppError &failure)
{
    return sendFailure(failure.toString(), std::make_exception_ptr(failure));
}

} // namespace

SidexisService::SidexisService(SettingsService &settings, Clock clock, BlockingIo io)
    : m_settings(settings)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_io(std::move(io))
{
}

QCoro::Task<Result<void>> SidexisService::sendPatientData(Patient order, System system)
{
    // Checked outside the try block and returned without sendFailure, so a system without an inbox
    // is not logged as an error here.
    const QString inboxPath = system.patdatimport.value_or(QString());
    if (inboxPath.isEmpty()) {
        co_return Err(AppError(QStringLiteral("SIDEXIS Eingang-Pfad nicht konfiguriert für System ") + system.bvs,
                               ErrorCode::SidexisNotConfigured));
    }

    try {
        // Copied before the first wait; after the settings have arrived, the coroutine reads no
        // member of this object.
        const BlockingIo io = m_io;
        const Clock clock = m_clock;
        const Setting settings = co_await m_settings.get();
        const QString station = settings.stationName ? *settings.stationName : HostName::current();
        const QString sender = QStringLiteral("\\\\") + station + QStringLiteral("\\Velmora");
        // For a system "XR1" the receiver reads \\*\XR1, with a star where the sender has its
        // station.
        const QString receiver = QStringLiteral("\\\\*\\") + system.bvs;

        const QString birthday = dateOrEmpty(order.birthday, &SidexisService::_formatDate);
        const QDateTime now = clock();
        const QString orderDate = order.date ? _formatDate(order.date->toLocalTime().date()) : _formatDate(now.date());

        const Result<QByteArray> patient =
            SidexisMessage::build('N', {order.lastname, order.firstname, birthday, order.patid,
                                        order.sex.value_or(QString()), order.doctor.value_or(QString()), sender,
                                        receiver});
        if (patient.isErr())
            co_return Err(sendFailure(patient.error()));
        // Built before anything is written: if either message cannot be built, the inbox stays
        // untouched.
        const Result<QByteArray> extended = SidexisMessage::build(
            'X', {QString::number(now.toSecsSinceEpoch()), order.lastname, order.firstname, birthday, order.patid,
                  order.sex.value_or(QString()), order.pregnancy ? QStringLiteral("P") : QStringLiteral("N"),
                  order.imagetype.value_or(QString()), order.hinweis.value_or(QString()), station, orderDate,
                  _formatTime(now.time()), sender, receiver});
        if (extended.isErr())
            co_return Err(sendFailure(extended.error()));

        // The job owns copies of the path and both messages, as it runs on another thread.
        QCoro::Task<Result<void>> appending = io.run(
            QStringLiteral("append"),
            [inboxPath, patient = patient.value(), extended = extended.value()]() -> Result<void> {
                // The imaging system takes the inbox by renaming it; on Windows an open fails at
                // that moment, so it is tried again for a short while.
                QFile inbox;
                Result<void> opened = SharedFileOpen::forAppending(inbox, inboxPath);
                // The first try is made above; with pauses of 20 ms, 2000 ms allow roughly 100
                // more. Any open error is retried, so a wrong path is reported only after that
                // time.
                for (const QDeadlineTimer patience(InboxOpenPatienceMs); opened.isErr() && !patience.hasExpired();) {
                    QThread::msleep(20);
                    opened = SharedFileOpen::forAppending(inbox, inboxPath);
                }
                if (opened.isErr())
                    return Err(AppError(QStringLiteral("Cannot open %1: %2").arg(inboxPath, opened.error().message())));
                // Both messages go through the same open file, so they end up together even if the
                // inbox is renamed between the two writes. X is skipped when N failed.
                Result<void> written = appendMessage(inbox, patient);
                if (written.isOk())
                    written = appendMessage(inbox, extended);
                inbox.close();
                return written;
            });
        const Result<void> appended = co_await std::move(appending);
        if (appended.isErr())
            co_return Err(sendFailure(appended.error()));

        LogService::i(QStringLiteral("SIDEXIS N+X gesendet: %1 – %2, %3").arg(order.patid, order.lastname,
                                                                                order.firstname));
        co_return Ok();
    } catch (...) {
        // Foreign code failed: the settings store, or the file system on the pool.
        const std::exception_ptr failure = std::current_exception();
        co_return Err(sendFailure(describeException(failure), failure));
    }
}

QString SidexisService::_formatDate(const QDate &date)
{
    // An invalid date gives an empty string, the same as a missing one.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString SidexisService::_formatTime(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}
