#include "peers/sidexis/sidexis_inbox_service.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/foreign_file.h"
#include "workflow/image_store.h"
#include "workflow/patient_state_machine.h"
#include "foundation/utils/cp850_codec.h"
#include "foundation/utils/plain_file_name.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "peers/sidexis/sidexis_message.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QTimer>

#include <array>
#include <exception>

namespace {

const QString Slida = QStringLiteral("SLIDA");

QString firstLine(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    const qsizetype end = text.indexOf(lineBreak);
    return end < 0 ? text : text.left(end);
}

std::optional<QString> noneIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

/// A UUID (version 5) that stands for one effect of the message with the key `messageKey`.
QString derivedKey(const QString &messageKey, const char *effect)
{
    static const QUuid space(QStringLiteral("{6c3e1b0a-5f0e-4e0b-9a53-2f4d8e7c1a90}"));
    return QUuid::createUuidV5(space, messageKey + QLatin1Char('/') + QLatin1String(effect))
        .toString(QUuid::WithoutBraces);
}

/// Where the image named in a notice stands.
enum class ImageFile {
    Present,
    Missing,
    CopiedBefore,
    /// Not a plain file (a directory, a pipe, a link): not taken.
    Refused,
};

} // namespace

SidexisInboxService::SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems,
                                         IMmoRepository &images, PatientStateMachine &stateMachine,
                                         QString imageStorePath, QObject *parent)
    : SidexisInboxService(orders, systems, images, stateMachine, std::move(imageStorePath), Timing{}, BlockingIo(),
                          parent)
{
}

SidexisInboxService::SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems,
                                         IMmoRepository &images, PatientStateMachine &stateMachine,
                                         QString imageStorePath, Timing timing, BlockingIo io, QObject *parent)
    : QObject(parent)
    , m_orders(orders)
    , m_systems(systems)
    , m_images(images)
    , m_stateMachine(stateMachine)
    , m_imageStorePath(std::move(imageStorePath))
    , m_timing(std::move(timing))
    , m_io(std::move(io))
{
    if (!m_timing.clock)
        m_timing.clock = [] { return QDateTime::currentDateTime(); };
}

SidexisInboxService::~SidexisInboxService() = default;

void SidexisInboxService::start()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_timing.period);
    connect(m_timer, &QTimer::timeout, this, [this] { _tick(); });
    m_timer->start();
    LogService::i(QStringLiteral("SidexisInboxService: gestartet"));
}

void SidexisInboxService::stop()
{
    if (m_timer) {
        m_timer->stop();
        // stop() may run inside the timer's own timeout; the timer is a child anyway.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    LogService::i(QStringLiteral("SidexisInboxService: gestoppt"));
}

void SidexisInboxService::dispose()
{
    stop();
    m_disposed = true;
}

QCoro::Task<bool> SidexisInboxService::pollOnce()
{
    if (m_polling)
        co_return false;
    m_polling = true;
    m_passFailed = false;
    QPointer<SidexisInboxService> self(this);
    co_await _poll();
    if (!self)
        co_return true;
    m_polling = false;
    Q_EMIT pollFinished();
    if (!m_passFailed && !m_disposed)
        Q_EMIT passSucceeded();
    co_return true;
}

QCoro::Task<> SidexisInboxService::_tick()
{
    QPointer<SidexisInboxService> self(this);
    try {
        co_await pollOnce();
    } catch (...) {
        // _poll catches its failures; this only guards the fire-and-forget task itself.
        if (self)
            LogService::e(QStringLiteral("SidexisInboxService: Fehler beim Polling"),
                          describeException(std::current_exception()), StackTrace::current());
    }
}

QCoro::Task<> SidexisInboxService::_poll()
{
    QPointer<SidexisInboxService> self(this);
    m_isSidexisBvs.clear();
    try {
        const QList<System> systems = co_await m_systems.getActive();
        if (!self)
            co_return;
        for (const System &system : systems) {
            if (!system.bvsInterface || system.bvsInterface->toUpper() != Slida)
                continue;
            const QString outbox = system.mmoexport.value_or(QString());
            if (outbox.isEmpty())
                continue;
            const QString inbox = system.patdatimport.value_or(QString());
            if (!inbox.isEmpty()) {
                co_await _checkPath(QStringLiteral("Eingangspostfach"), inbox);
                if (!self)
                    co_return;
            }
            co_await _checkPath(QStringLiteral("Ausgangspostfach"), outbox);
            if (!self)
                co_return;
            co_await _pollMailbox(outbox, system.bvs);
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
        m_passFailed = true;
        const QString text = describeException(std::current_exception());
        LogService::e(QStringLiteral("SidexisInboxService: Fehler beim Polling"), text, StackTrace::current());
        _warn(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling – ") + firstLine(text));
    }
}

QCoro::Task<> SidexisInboxService::_checkPath(QString label, QString path)
{
    QPointer<SidexisInboxService> self(this);
    QCoro::Task<bool> checking =
        m_io.run(QStringLiteral("check"), [path] { return QFileInfo(path).absoluteDir().exists(); });
    const bool reachable = co_await std::move(checking);
    if (!self || reachable)
        co_return;
    m_passFailed = true;
    const QDateTime now = m_timing.clock();
    const auto last = m_lastWarnings.constFind(path);
    if (last != m_lastWarnings.constEnd() && last->msecsTo(now) < m_timing.warningInterval.count())
        co_return;
    m_lastWarnings.insert(path, now);
    LogService::w(QStringLiteral("SidexisInboxService: %1 nicht erreichbar: %2").arg(label, path));
    _warn(QStringLiteral("SIDEXIS %1 nicht erreichbar: %2").arg(label, path));
}

QCoro::Task<> SidexisInboxService::_pollMailbox(QString outboxPath, QString bvs)
{
    QPointer<SidexisInboxService> self(this);
    std::shared_ptr<SidexisOutboxReader> &slot = m_readers[outboxPath];
    if (!slot)
        slot = std::make_shared<SidexisOutboxReader>(outboxPath, m_timing.gracePeriod);
    const std::shared_ptr<SidexisOutboxReader> reader = slot;
    const BlockingIo io = m_io;
    // The message in hand is finished in the same call that takes the next one.
    std::optional<SidexisOutboxReader::Entry> done;
    for (;;) {
        using Next = Result<std::optional<SidexisOutboxReader::Entry>>;
        QCoro::Task<Next> taking = done ? io.run(QStringLiteral("finish"),
                                                 [reader, entry = *done]() -> Next {
                                                     if (Result<void> finished = reader->finish(entry);
                                                         finished.isErr())
                                                         return Err(finished.error());
                                                     return reader->next();
                                                 })
                                        : io.run(QStringLiteral("next"), [reader] { return reader->next(); });
        const Next next = co_await std::move(taking);
        if (!self)
            co_return;
        if (next.isErr())
            throw next.error();
        if (!next.value())
            co_return;
        const SidexisOutboxReader::Entry entry = *next.value();
        const QList<QByteArray> pieces = SidexisMessage::pieces(entry.bytes);
        if (!entry.bytes.isEmpty() && SidexisMessage::token(pieces) == 'M') {
            co_await _processMToken(pieces, outboxPath, bvs, entry);
            if (!self)
                co_return;
        }
        done = entry;
    }
}

QCoro::Task<> SidexisInboxService::_processMToken(QList<QByteArray> pieces, QString outboxPath, QString bvs,
                                                  SidexisOutboxReader::Entry entry)
{
    QPointer<SidexisInboxService> self(this);
    const BlockingIo io = m_io;
    if (pieces.size() < 11)
        co_return;
    const QString lastname = Cp850Codec::decodeBytes(pieces.at(2));
    const QString firstname = Cp850Codec::decodeBytes(pieces.at(3));
    const QString birthday = QString::fromLatin1(pieces.at(4));
    const QString patid = Cp850Codec::decodeBytes(pieces.at(5));
    const QString imageType = Cp850Codec::decodeBytes(pieces.at(6));
    const QString imageDate = QString::fromLatin1(pieces.at(7));
    const QString imageTime = QString::fromLatin1(pieces.at(8));
    const QString fileName = Cp850Codec::decodeBytes(pieces.at(10));
    if (patid.isEmpty() || fileName.isEmpty())
        co_return;
    // The name comes from outside: it may only name a file beside the outbox.
    if (!PlainFileName::accepts(fileName)) {
        LogService::w(QStringLiteral("SIDEXIS M-Token mit unzulässigem Dateinamen übersprungen: %1 – %2")
                          .arg(patid, fileName));
        co_return;
    }

    const QString source = QFileInfo(outboxPath).absoluteDir().filePath(fileName);
    const QString extension = fileName.contains(QLatin1Char('.')) ? fileName.section(QLatin1Char('.'), -1) : QString();

    // The image row and an order created for it get keys made from the message's own key,
    // so a message handed out again after a failure or a crash finds the rows of the earlier
    // attempt instead of adding new ones. A note of the keys comes from an earlier version,
    // which noted them once the image row existed.
    QString imageKey = derivedKey(entry.key, "image");
    QString newOrderKey = derivedKey(entry.key, "order");
    const QStringList noted = entry.note.value_or(QString()).split(QLatin1Char(' '));
    if (entry.note && noted.size() == 2) {
        imageKey = noted.at(0);
        newOrderKey = noted.at(1);
    }

    const std::optional<Patient> waiting = co_await _findSidexisPatient(patid);
    if (!self)
        co_return;
    PartialMmo row;
    row.pkUuid = imageKey;
    row.patientUuid = waiting ? waiting->pkUuid : newOrderKey;
    row.mmoid = fileName;
    row.datum = _parseDate(imageDate);
    row.zeit = noneIfEmpty(imageTime);
    row.type = noneIfEmpty(imageType);
    row.filePath = std::nullopt;
    std::optional<NewPatient> created;
    if (!waiting) {
        NewPatient order;
        order.bvs = bvs;
        order.patid = patid;
        order.lastname = lastname.isEmpty() ? patid : lastname;
        order.firstname = firstname;
        order.birthday = _parseDate(birthday);
        created = std::move(order);
    }
    const bool createsOrder = created.has_value();
    const std::optional<QString> earlier = co_await m_images.createOnce(std::move(row), std::move(created));
    if (!self)
        co_return;
    if (!earlier && createsOrder)
        LogService::i(QStringLiteral("SIDEXIS: Neuer Patient aus M-Token angelegt: %1 (%2, %3)")
                          .arg(patid, lastname, firstname));
    std::optional<Patient> order;
    if (earlier) {
        order = co_await m_orders.getByUuid(*earlier);
        if (!self || !order)
            co_return;
    } else if (waiting) {
        order = waiting;
    } else {
        Patient stored;
        stored.pkUuid = newOrderKey;
        stored.state = toSqlValue(PatientState::mmoexportReady);
        stored.bvs = bvs;
        stored.patid = patid;
        stored.lastname = lastname.isEmpty() ? patid : lastname;
        stored.firstname = firstname;
        order = std::move(stored);
    }

    const QString store = m_imageStorePath;
    const QString target =
        QDir(store).filePath(extension.isEmpty() ? imageKey : imageKey + QLatin1Char('.') + extension);
    QCoro::Task<ImageFile> locating = io.run(QStringLiteral("image"), [source, store, target] {
        // Before anything opens it: a pipe would hold the copy for good, a directory fail it on
        // every pass, and a link would serve whatever it points at.
        if (ForeignFile().refusal(source))
            return ImageFile::Refused;
        if (!QFileInfo::exists(source)) {
            // An earlier attempt may have copied the image before the imaging system removed it.
            return QFileInfo::exists(target) ? ImageFile::CopiedBefore : ImageFile::Missing;
        }
        if (!QDir().mkpath(store))
            throw AppError(QStringLiteral("Cannot create %1").arg(store));
        return ImageFile::Present;
    });
    const ImageFile image = co_await std::move(locating);
    if (!self)
        co_return;
    if (image == ImageFile::Refused) {
        LogService::w(QStringLiteral("SIDEXIS M-Token: %1 ist keine gewöhnliche Datei, Bild nicht übernommen")
                          .arg(source));
    }
    if (image == ImageFile::Present) {
        const Result<void> copied = co_await ImageStore::copyIn(source, target);
        if (!self)
            co_return;
        if (copied.isErr())
            throw copied.error();
    }
    if (image == ImageFile::Present || image == ImageFile::CopiedBefore) {
        co_await m_images.updateImagePath(imageKey, target);
        if (!self)
            co_return;
        // The PVS may have acknowledged the order while the image was being copied: then it
        // never got this one, which goes to a new order instead of being lost with the old.
        const std::optional<Patient> now = co_await m_orders.getByUuid(order->pkUuid);
        if (!self)
            co_return;
        if (now && now->state == toSqlValue(PatientState::mmoexportDelete)) {
            const std::optional<QString> successor = co_await m_images.moveUnservedToNewOrder(order->pkUuid);
            if (!self)
                co_return;
            if (successor) {
                LogService::i(QStringLiteral("SIDEXIS: Bild %1 kam nach der Quittung von Auftrag %2, neuer Auftrag %3")
                                  .arg(imageKey, order->pkUuid, *successor));
            }
            co_return;
        }
    }

    // A replayed notice finds its order already moved.
    if (order->state == toSqlValue(PatientState::mmoinfexport)) {
        const Result<void> moved = co_await m_stateMachine.transitionTo(order->pkUuid, PatientState::mmoexportReady);
        if (!self)
            co_return;
        if (moved.isErr())
            throw moved.error();
    }
    LogService::i(QStringLiteral("SIDEXIS M-Token: %1 – %2 (%3, %4)")
                      .arg(order->patid, fileName, order->lastname, order->firstname));
}

QCoro::Task<std::optional<Patient>> SidexisInboxService::_findSidexisPatient(QString patid)
{
    QPointer<SidexisInboxService> self(this);
    const std::array<PatientState, 2> states{PatientState::mmoinfexport, PatientState::mmoexportReady};
    for (const PatientState state : states) {
        const QList<Patient> orders = co_await m_orders.getByState(state);
        if (!self)
            co_return std::nullopt;
        for (const Patient &order : orders) {
            if (order.patid != patid)
                continue;
            if (!m_isSidexisBvs.contains(order.bvs)) {
                const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
                if (!self)
                    co_return std::nullopt;
                m_isSidexisBvs.insert(order.bvs,
                                      system && system->bvsInterface && system->bvsInterface->toUpper() == Slida);
            }
            if (m_isSidexisBvs.value(order.bvs))
                co_return Patient(order);
        }
    }
    co_return std::nullopt;
}

std::optional<QDateTime> SidexisInboxService::_parseDate(const QString &text)
{
    if (text.size() != 10)
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    bool dayOk = false;
    bool monthOk = false;
    bool yearOk = false;
    const int day = parts.at(0).toInt(&dayOk);
    const int month = parts.at(1).toInt(&monthOk);
    const int year = parts.at(2).toInt(&yearOk);
    if (!dayOk || !monthOk || !yearOk)
        return std::nullopt;
    // Out-of-range days and months roll over into the following month or year.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0));
}

void SidexisInboxService::_warn(const QString &text)
{
    if (!m_disposed)
        Q_EMIT warnings(text);
}
