/*
 * Polls the outboxes of the active systems with the SLIDA interface on a timer and turns their M
 * messages into image rows attached to orders. Each tick runs one pass over the systems, and for
 * each outbox a reader hands out one message at a time until finish moves it on. An M message
 * finds or creates its order, gets an image row, has its file copied into the image store and
 * brings the order to mmoexportReady. A step that fails throws before finish is reached, so the
 * same message is met again on a later pass.
 */
#include "data/services/sidexis_inbox_service.h"

#include "core/errors/app_error.h"
#include "core/log/log_service.h"
#include "core/services/image_store.h"
#include "core/services/patient_state_machine.h"
#include "core/utils/cp850_codec.h"
#include "domain/repositories/i_mmo_repository.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"
#include "data/services/sidexis_message.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

/// The note kept with a message whose image row exists: "<image key> <order key>".
QString progressNote(const QString &imageKey, const QString &orderKey)
{
    return imageKey + QLatin1Char(' ') + orderKey;
}

} // namespace

SidexisInboxService::SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems,
                                         IMmoRepository &images, PatientStateMachine &stateMachine,
                                         QString imageStorePath, QObject *parent)
    : SidexisInboxService(orders, systems, images, stateMachine, std::move(imageStorePath), Timing{}, parent)
{
}

SidexisInboxService::SidexisInboxService(IPatientRepository &orders, ISystemRepository &systems,
                                         IMmoRepository &images, PatientStateMachine &stateMachine,
                                         QString imageStorePath, Timing timing, QObject *parent)
    : QObject(parent)
    , m_orders(orders)
    , m_systems(systems)
    , m_images(images)
    , m_stateMachine(stateMachine)
    , m_imageStorePath(std::move(imageStorePath))
    , m_timing(std::move(timing))
{
    // Timing may come without a clock; the rest of the code calls it unchecked.
    if (!m_timing.clock)
        m_timing.clock = [] { return QDateTime::currentDateTime(); };
}

SidexisInboxService::~SidexisInboxService() = default;

void SidexisInboxService::start()
{
    // A second start keeps the running timer. stop clears the pointer, so the service can be
    // started again afterwards.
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

// Ends the timer and silences the warnings signal for good. A pass already under way is not
// interrupted.
void SidexisInboxService::dispose()
{
    stop();
    m_disposed = true;
}

QCoro::Task<bool> SidexisInboxService::pollOnce()
{
    // Passes must not overlap, since they share the readers and each reader has just one message
    // in hand. A call during a running pass returns false at once.
    if (m_polling)
        co_return false;
    m_polling = true;
    // The service may be deleted while a coroutine is suspended. After each co_await that is
    // followed by member access, this pointer is checked first; keep that pattern when adding an
    // await.
    QPointer<SidexisInboxService> self(this);
    co_await _poll();
    if (!self)
        co_return true;
    // Reached only because _poll handles its own exceptions; one that escaped would leave the flag
    // set and block later passes.
    m_polling = false;
    Q_EMIT pollFinished();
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

// One try block spans the whole loop, so a failure in one mailbox ends the pass and the systems
// after it wait for the next tick.
QCoro::Task<> SidexisInboxService::_poll()
{
    QPointer<SidexisInboxService> self(this);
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
            if (!inbox.isEmpty())
                _checkPath(QStringLiteral("Eingangspostfach"), inbox);
            // An unreachable folder only causes a warning; the outbox is polled regardless.
            _checkPath(QStringLiteral("Ausgangspostfach"), outbox);
            co_await _pollMailbox(outbox, system.bvs);
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
        const QString text = describeException(std::current_exception());
        LogService::e(QStringLiteral("SidexisInboxService: Fehler beim Polling"), text, StackTrace::current());
        _warn(QStringLiteral("SIDEXIS-Dienst: Fehler beim Polling – ") + firstLine(text));
    }
}

// Tests the folder that holds the mailbox file and not the file itself, which may well be absent
// between messages.
void SidexisInboxService::_checkPath(const QString &label, const QString &path)
{
    if (QFileInfo(path).absoluteDir().exists())
        return;
    const QDateTime now = m_timing.clock();
    const auto last = m_lastWarnings.constFind(path);
    // Limits warnings per path. With an interval of ten minutes, a folder reported at 10:00 is
    // reported again by the first check at or after 10:10.
    if (last != m_lastWarnings.constEnd() && last->msecsTo(now) < m_timing.warningInterval.count())
        return;
    m_lastWarnings.insert(path, now);
    LogService::w(QStringLiteral("SidexisInboxService: %1 nicht erreichbar: %2").arg(label, path));
    _warn(QStringLiteral("SIDEXIS %1 nicht erreichbar: %2").arg(label, path));
}

QCoro::Task<> SidexisInboxService::_pollMailbox(QString outboxPath, QString bvs)
{
    QPointer<SidexisInboxService> self(this);
    // The reader is kept between passes because it holds its position, its cache and the time
    // since the outbox last grew.
    auto &slot = m_readers[outboxPath];
    if (!slot)
        slot = std::make_unique<SidexisOutboxReader>(outboxPath, m_timing.gracePeriod);
    SidexisOutboxReader *reader = slot.get();
    for (;;) {
        // next does not advance by itself: until finish is called it returns the same message.
        Result<std::optional<SidexisOutboxReader::Entry>> next = reader->next();
        if (next.isErr())
            throw next.error();
        if (!next.value())
            co_return;
        const SidexisOutboxReader::Entry entry = *next.value();
        const QList<QByteArray> pieces = SidexisMessage::pieces(entry.bytes);
        // Messages with another token, and empty ones, go straight to finish and are thereby
        // skipped.
        if (!entry.bytes.isEmpty() && SidexisMessage::token(pieces) == 'M') {
            co_await _processMToken(pieces, outboxPath, bvs, reader, entry);
            if (!self)
                co_return;
        }
        if (Result<void> finished = reader->finish(entry); finished.isErr())
            throw finished.error();
    }
}

// Returning normally lets the caller finish the message, so a plain co_return means the message is
// dropped or done. Throwing keeps it in hand for another attempt.
QCoro::Task<> SidexisInboxService::_processMToken(QList<QByteArray> pieces, QString outboxPath, QString bvs,
                                                  SidexisOutboxReader *reader, SidexisOutboxReader::Entry entry)
{
    QPointer<SidexisInboxService> self(this);
    // Piece 10, the file name, is the last one needed, so at least eleven pieces must exist. Piece
    // 9 is not used.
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
    if (!_isPlainFileName(fileName)) {
        LogService::w(QStringLiteral("SIDEXIS M-Token mit unzulässigem Dateinamen übersprungen: %1 – %2")
                          .arg(patid, fileName));
        co_return;
    }

    // The image is expected in the same folder as the outbox.
    const QString source = QFileInfo(outboxPath).absoluteDir().filePath(fileName);
    // Takes the text after the last dot: "scan.01.tif" gives "tif", a name without a dot gives
    // nothing.
    const QString extension = fileName.contains(QLatin1Char('.')) ? fileName.section(QLatin1Char('.'), -1) : QString();

    std::optional<Patient> order;
    QString imageKey;
    const QStringList noted = entry.note.value_or(QString()).split(QLatin1Char(' '));
    // A note that does not split into exactly two keys is treated as if there were none.
    if (entry.note && noted.size() == 2) {
        // The row exists from an attempt that failed later on; go on from there.
        imageKey = noted.at(0);
        // If the order has been deleted since the note was written, the message is given up and
        // finished.
        order = co_await m_orders.getByUuid(noted.at(1));
        if (!self || !order)
            co_return;
    } else {
        order = co_await _findSidexisPatient(patid);
        if (!self)
            co_return;
        if (!order) {
            // Built before the co_await: GCC 12 mishandles temporaries inside co_await operands.
            NewPatient created;
            created.bvs = bvs;
            created.patid = patid;
            // The patient number stands in for a missing last name.
            created.lastname = lastname.isEmpty() ? patid : lastname;
            created.firstname = firstname;
            created.birthday = _parseDate(birthday);
            const QString key = co_await m_orders.create(std::move(created));
            if (!self)
                co_return;
            const Result<void> moved = co_await m_stateMachine.transitionTo(key, PatientState::mmoexportReady);
            if (!self)
                co_return;
            if (moved.isErr())
                throw moved.error();
            // Read again so that the state tested further down is the one after the transition.
            order = co_await m_orders.getByUuid(key);
            if (!self || !order)
                co_return;
            LogService::i(QStringLiteral("SIDEXIS: Neuer Patient aus M-Token angelegt: %1 (%2, %3)")
                              .arg(patid, lastname, firstname));
        }
        PartialMmo row;
        row.patientUuid = order->pkUuid;
        row.mmoid = fileName;
        row.datum = _parseDate(imageDate);
        row.zeit = noneIfEmpty(imageTime);
        row.type = noneIfEmpty(imageType);
        row.filePath = std::nullopt;
        // The row is created before the file is copied because its key names the file in the
        // store.
        imageKey = co_await m_images.create(row);
        if (!self)
            co_return;
    }

    // Without a file beside the outbox the row stays without a path, and the message still counts
    // as processed.
    if (QFileInfo::exists(source)) {
        // Stored before the copy: if a later step fails, the next attempt resumes with this row
        // and does not insert a second one.
        if (Result<void> noted = reader->note(entry, progressNote(imageKey, order->pkUuid)); noted.isErr())
            throw noted.error();
        if (!QDir().mkpath(m_imageStorePath))
            throw AppError(QStringLiteral("Cannot create %1").arg(m_imageStorePath));
        // Naming the copy after the image key keeps equal file names from different messages
        // apart: "a.tif" with key K becomes "K.tif".
        const QString target = QDir(m_imageStorePath)
                                   .filePath(extension.isEmpty() ? imageKey : imageKey + QLatin1Char('.') + extension);
        const Result<void> copied = co_await ImageStore::copyIn(source, target);
        if (!self)
            co_return;
        if (copied.isErr())
            throw copied.error();
        co_await m_images.updateImagePath(imageKey, target);
        if (!self)
            co_return;
    }

    // Only an order still in mmoinfexport is moved; one already in mmoexportReady stays as it is.
    // A resumed message passes here again, so a transition that failed earlier is retried.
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

// Looks for an order with this patient number whose system uses the SLIDA interface. Orders in
// mmoinfexport are searched before those in mmoexportReady, and the first match wins.
QCoro::Task<std::optional<Patient>> SidexisInboxService::_findSidexisPatient(QString patid)
{
    QPointer<SidexisInboxService> self(this);
    // Remembers the answer for each bvs during this one search, so several orders of one system
    // cost a single lookup.
    QHash<QString, bool> isSidexis;
    const std::array<PatientState, 2> states{PatientState::mmoinfexport, PatientState::mmoexportReady};
    for (const PatientState state : states) {
        const QList<Patient> orders = co_await m_orders.getByState(state);
        if (!self)
            co_return std::nullopt;
        for (const Patient &order : orders) {
            if (order.patid != patid)
                continue;
            if (!isSidexis.contains(order.bvs)) {
                const std::optional<System> system = co_await m_systems.getByBvs(order.bvs);
                if (!self)
                    co_return std::nullopt;
                // An order whose system is unknown or has no interface set does not match.
                isSidexis.insert(order.bvs, system && system->bvsInterface && system->bvsInterface->toUpper() == Slida);
            }
            if (isSidexis.value(order.bvs))
                co_return order;
        }
    }
    co_return std::nullopt;
}

// Reads day.month.year in exactly ten characters, so "1.2.2024" gives no date. "31.02.2024" starts
// at 1 January, goes one month on to 1 February and then 30 days on, giving 2 March 2024.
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

// Refuses whatever could lead out of the folder: "..", "a/b.tif", and "C:x.tif" because of its
// colon. Both slashes are refused on every platform.
bool SidexisInboxService::_isPlainFileName(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String("..") || QDir::isAbsolutePath(name))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

void SidexisInboxService::_warn(const QString &text)
{
    // A pass may still be running after dispose, so the flag is tested at each warning.
    if (!m_disposed)
        Q_EMIT warnings(text);
}
