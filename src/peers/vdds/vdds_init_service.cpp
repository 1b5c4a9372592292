/*
 * Brings the registry file and the systems table into step in one pass. A static coroutine reads
 * the file, adds the program's own registration to the document in memory, writes the file back
 * only if that changed something, and hands the same document to _discover. There the listed
 * systems are stored first, and then the VDDS systems missing from the list are removed with their
 * image files and orders. A read failure stops the run before anything is written or removed; a
 * write failure does not stop it.
 */
#include "peers/vdds/vdds_init_service.h"

#include "foundation/log/log_service.h"
#include "workflow/image_store.h"
#include "foundation/utils/ini_document.h"
#include "foundation/utils/ini_parser.h"
#include "peers/vdds/vdds_registration.h"
#include "domain/entities/patient_state.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"

#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <utility>

namespace {

const QString BvsSection = QStringLiteral("BVS");
const QString VddsInterface = QStringLiteral("VDDS");

// File failures carry the system's text and the path in their cause.
QString failureText(const AppError &failure)
{
    return failure.cause() ? describeException(failure.cause()) : failure.toString();
}

void logFailure(const QString &message, const AppError &failure)
{
    LogService::e(message, failureText(failure), failure.stackTrace());
}

} // namespace

VddsInitService::VddsInitService(QString registryFile, ISystemRepository &systems, IPatientRepository &orders,
                                 IMmoRepository &images)
    : m_registryFile(std::move(registryFile))
    , m_systems(systems)
    , m_orders(orders)
    , m_images(images)
{
}

QCoro::Task<void> VddsInitService::initialize()
{
    *m_registrationUnwritten = false;
    // Path and pointers go in by value, so the coroutine's frame holds its own copies and reads no
    // member after a suspension. The flag above is cleared at the call itself, before the task is
    // awaited.
    return _initialize(m_registryFile, Stores{&m_systems, &m_orders, &m_images, m_registrationUnwritten});
}

QCoro::Task<void> VddsInitService::_initialize(QString registryFile, Stores stores)
{
    IniDocument document;
    if (QFileInfo::exists(registryFile)) {
        Result<IniDocument> read = co_await IniParser::readFile(registryFile);
        if (read.isErr()) {
            logFailure(QStringLiteral("VddsInitService: could not read ") + registryFile, read.error());
            co_return;
        }
        document = std::move(read).value();
    } else {
        LogService::w(QStringLiteral("VddsInitService: %1 not found \u2014 creating minimal registration")
                          .arg(registryFile));
    }

    // An absent file arrives here as an empty document, which registerProgram fills, so a write is
    // attempted; _discover then finds no [BVS] entries and ends the run.
    if (VddsRegistration::registerProgram(document)) {
        const Result<void> written = co_await IniParser::writeFile(registryFile, document);
        if (written.isErr()) {
            // Expected for a user without administrator rights, whom the installer's
            // registration spares this: one line, no stack, and the systems page says so.
            *stores.registrationUnwritten = true;
            LogService::w(QStringLiteral("VddsInitService: could not write %1 (%2)")
                              .arg(registryFile, failureText(written.error())));
        } else {
            LogService::i(QStringLiteral("VddsInitService: updated %1 with %2 registration")
                              .arg(registryFile, VddsRegistration::OwnKey));
        }
    }

    co_await _discover(std::move(document), stores);
}

QCoro::Task<void> VddsInitService::_discover(IniDocument document, Stores stores)
{
    ISystemRepository *systems = stores.systems;
    // Stopping here protects the stored systems: with an empty list `seen` would stay empty, and
    // the loop at the end would remove every VDDS system along with its orders.
    if (document.entries(BvsSection).isEmpty()) {
        LogService::w(QStringLiteral("VddsInitService: [BVS] section missing or empty in vdds_mmi.ini"));
        co_return;
    }

    QSet<QString> seen;
    const QList<PartialSystem> listed = VddsRegistration::listedSystems(document);
    for (PartialSystem row : listed) {
        const QString bvs = row.bvs.value().value_or(QString());
        seen.insert(bvs);
        const std::optional<System> existing = co_await systems->getByBvs(bvs);
        // Looking the system up by its BVS name lets a known one keep its key across starts.
        row.pkUuid = existing ? existing->pkUuid : QUuid::createUuid().toString(QUuid::WithoutBraces);
        // `hidden` stays absent: a new system is shown, a known one keeps the user's choice.
        co_await systems->upsert(std::move(row));
        LogService::i(QStringLiteral("VddsInitService: synced BVS=") + bvs);
    }

    const QList<System> known = co_await systems->getAll();
    // With A and B stored and only A listed now, B is removed. Systems of another interface do not
    // come from this registry, so their absence from it means nothing.
    for (const System &system : known) {
        if (system.bvsInterface != VddsInterface || seen.contains(system.bvs))
            continue;
        // The orders reference the system, so they go first; their image files before them,
        // since nothing would find the files once the rows are gone.
        co_await _deleteImageFiles(system.bvs, stores);
        const int deleted = co_await stores.orders->deleteByBvs(system.bvs);
        co_await systems->remove(system.pkUuid);
        LogService::w(QStringLiteral("VddsInitService: removed stale BVS=%1 (deleted %2 patient(s))")
                          .arg(system.bvs, QString::number(deleted)));
    }
}

QCoro::Task<void> VddsInitService::_deleteImageFiles(QString bvs, Stores stores)
{
    // The orders are fetched by state and filtered by system here, so all states must be walked; a
    // state left out would leave its image files behind.
    for (const PatientState state : allPatientStates) {
        const QList<Patient> orders = co_await stores.orders->getByState(state);
        for (const Patient &order : orders) {
            if (order.bvs != bvs)
                continue;
            co_await ImageStore::deleteFilesOf(stores.images, order.pkUuid);
        }
    }
}
