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

constexpr int InboxOpenPatienceMs = 2000;

QString dateOrEmpty(const std::optional<QDateTime> &value, QString (*format)(const QDate &))
{
    return value ? format(value->toLocalTime().date()) : QString();
}

void appendMessage(QFile &file, const QByteArray &message)
{
    // The file is unbuffered, so this is one write call: a reader never sees half a message
    // of ours mixed with another writer's bytes.
    if (file.write(message) != message.size())
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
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
    const QString inboxPath = system.patdatimport.value_or(QString());
    if (inboxPath.isEmpty()) {
        co_return Err(AppError(QStringLiteral("SIDEXIS Eingang-Pfad nicht konfiguriert für System ") + system.bvs,
                               ErrorCode::SidexisNotConfigured));
    }

    try {
        const BlockingIo io = m_io;
        const Clock clock = m_clock;
        const Setting settings = co_await m_settings.get();
        const QString station = settings.stationName ? *settings.stationName : HostName::current();
        const QString sender = QStringLiteral("\\\\") + station + QStringLiteral("\\Velmora");
        const QString receiver = QStringLiteral("\\\\*\\") + system.bvs;

        const QString birthday = dateOrEmpty(order.birthday, &SidexisService::_formatDate);
        const QDateTime now = clock();
        const QString orderDate = order.date ? _formatDate(order.date->toLocalTime().date()) : _formatDate(now.date());

        const QByteArray patient = _buildMessage('N', {order.lastname, order.firstname, birthday, order.patid,
                                                       order.sex.value_or(QString()), order.doctor.value_or(QString()),
                                                       sender, receiver});
        const QByteArray extended = _buildMessage(
            'X', {QString::number(now.toSecsSinceEpoch()), order.lastname, order.firstname, birthday, order.patid,
                  order.sex.value_or(QString()), order.pregnancy ? QStringLiteral("P") : QStringLiteral("N"),
                  order.imagetype.value_or(QString()), order.hinweis.value_or(QString()), station, orderDate,
                  _formatTime(now.time()), sender, receiver});

        QCoro::Task<> appending = io.run(QStringLiteral("append"), [inboxPath, patient, extended] {
            // The imaging system takes the inbox by renaming it; on Windows an open fails at
            // that moment, so it is tried again for a short while.
            QFile inbox;
            Result<void> opened = SharedFileOpen::forAppending(inbox, inboxPath);
            for (const QDeadlineTimer patience(InboxOpenPatienceMs); opened.isErr() && !patience.hasExpired();) {
                QThread::msleep(20);
                opened = SharedFileOpen::forAppending(inbox, inboxPath);
            }
            if (opened.isErr())
                throw AppError(QStringLiteral("Cannot open %1: %2").arg(inboxPath, opened.error().message()));
            appendMessage(inbox, patient);
            appendMessage(inbox, extended);
            inbox.close();
        });
        co_await std::move(appending);

        LogService::i(QStringLiteral("SIDEXIS N+X gesendet: %1 – %2, %3").arg(order.patid, order.lastname,
                                                                                order.firstname));
        co_return Ok();
    } catch (...) {
        const QString text = describeException(std::current_exception());
        LogService::e(QStringLiteral("SidexisService: Fehler beim Senden"), text, StackTrace::current());
        co_return Err(AppError(text, ErrorCode::SidexisSendError, std::current_exception()));
    }
}

QByteArray SidexisService::_buildMessage(char token, const QStringList &fields)
{
    Result<QByteArray> message = SidexisMessage::build(token, fields);
    if (message.isErr())
        throw message.error();
    return std::move(message).value();
}

QString SidexisService::_formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString SidexisService::_formatTime(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}
