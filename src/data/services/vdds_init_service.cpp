/*
 * Brings the registry ini file and the systems table into step in one pass. The file is read into
 * an IniDocument, `_register` puts the program's own section and [PVS] entry into it, and the
 * document is written back only if that changed something. `_discover` then works on the same
 * document in memory: it upserts a row for each usable system under [BVS], then removes the VDDS
 * rows it did not meet there, along with their image files and orders. The steps are static
 * coroutines that get copies and repository pointers as parameters, so they share no members.
 */
#include "data/services/vdds_init_service.h"

#include "core/log/log_service.h"
#include "core/services/image_store.h"
#include "core/utils/ini_document.h"
#include "core/utils/ini_parser.h"
#include "domain/entities/patient_state.h"
#include "domain/repositories/i_patient_repository.h"
#include "domain/repositories/i_system_repository.h"

#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Must be upper case: names from the file are upper-cased before they are compared with it, so
// with a lower-case letter here `_register` would add another [PVS] entry at every start.
const QString OwnKey = QStringLiteral("KALTMARK_QUILLON");
// Never an imaging system to send orders to, even when listed under [BVS].
const QString CompanionKey = QStringLiteral("KALTMARK_SCRIPTA");
const QString PvsSection = QStringLiteral("PVS");
const QString BvsSection = QStringLiteral("BVS");
// Written to each synced row and later used to choose which rows may be removed as stale.
const QString VddsInterface = QStringLiteral("VDDS");

const std::array<std::pair<QString, QString>, 3> &ownEntries()
{
    // `_register` compares these with the file, so changing a value here makes the next start
    // rewrite the section's entry.
    static const std::array<std::pair<QString, QString>, 3> entries{{
        {QStringLiteral("NAME"), QStringLiteral("quillon/ident")},
        {QStringLiteral("STAGES"), QStringLiteral("134")},
        {QStringLiteral("VERSION"), QStringLiteral("1.4")},
    }};
    return entries;
}

void logFailure(const QString &message, const AppError &failure)
{
    // File failures carry the system's text and the path in their cause.
    const QString text = failure.cause() ? describeException(failure.cause()) : failure.toString();
    LogService::e(message, text, failure.stackTrace());
}

// A program path as the system's section gives it. An _OS value of 3 marks a path written
// with "/" for Windows.
std::optional<QString> programPath(const IniDocument &document, const QString &section, const QString &key)
{
    const std::optional<QString> path = document.value(section, key);
    if (!path || path->isEmpty())
        return std::nullopt;
    // With _OS 3, "C:/bvs/a.exe" becomes "C:\bvs\a.exe"; with another _OS value or none the path
    // is returned as it stands.
    if (document.value(section, key + QStringLiteral("_OS")) == QStringLiteral("3"))
        return QString(*path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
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
    // This is a plain function and not a coroutine, so no suspended frame refers to `this`; the
    // path is copied and the repositories go along as pointers.
    return _initialize(m_registryFile, Stores{&m_systems, &m_orders, &m_images});
}

QCoro::Task<void> VddsInitService::_initialize(QString registryFile, Stores stores)
{
    IniDocument document;
    if (QFileInfo::exists(registryFile)) {
        Result<IniDocument> read = co_await IniParser::readFile(registryFile);
        if (read.isErr()) {
            // The run must end here: going on with the empty document would overwrite the existing
            // file with nothing but the program's own registration.
            logFailure(QStringLiteral("VddsInitService: could not read ") + registryFile, read.error());
            co_return;
        }
        document = std::move(read).value();
    } else {
        LogService::w(QStringLiteral("VddsInitService: %1 not found \u2014 creating minimal registration")
                          .arg(registryFile));
    }

    if (_register(document)) {
        const Result<void> written = co_await IniParser::writeFile(registryFile, document);
        if (written.isErr())
            logFailure(QStringLiteral("VddsInitService: could not write ") + registryFile, written.error());
        else
            LogService::i(QStringLiteral("VddsInitService: updated %1 with %2 registration").arg(registryFile, OwnKey));
    }

    // Runs after a failed write too, since discovery needs only the document in memory.
    co_await _discover(std::move(document), stores);
}

bool VddsInitService::_register(IniDocument &document)
{
    document.addSection(OwnKey);
    bool changed = false;
    for (const auto &[key, value] : ownEntries()) {
        // A missing value differs as well, so a newly added section gets its entries and counts as
        // a change.
        if (document.value(OwnKey, key) != value) {
            document.setValue(OwnKey, key, value);
            changed = true;
        }
    }

    document.addSection(PvsSection);
    const IniDocument::Entries programs = document.entries(PvsSection);
    // Looks at the values, not the keys, so the program is found under whatever number it is
    // listed and in any letter case.
    const bool listed = std::any_of(programs.cbegin(), programs.cend(),
                                    [](const auto &entry) { return entry.second.toUpper() == OwnKey; });
    if (listed)
        return changed;

    // Takes the first free number: with NAME1 and NAME3 present the entry becomes NAME2, and no
    // other program's entry is overwritten.
    int number = 1;
    while (document.value(PvsSection, QStringLiteral("NAME%1").arg(number)))
        ++number;
    document.setValue(PvsSection, QStringLiteral("NAME%1").arg(number), OwnKey);
    return true;
}

QCoro::Task<void> VddsInitService::_discover(IniDocument document, Stores stores)
{
    ISystemRepository *systems = stores.systems;
    const IniDocument::Entries listed = document.entries(BvsSection);
    // Returning here also skips the removal below, so a missing or empty list does not wipe the
    // known systems and their orders.
    if (listed.isEmpty()) {
        LogService::w(QStringLiteral("VddsInitService: [BVS] section missing or empty in vdds_mmi.ini"));
        co_return;
    }

    QSet<QString> seen;
    for (const auto &[listKey, listValue] : listed) {
        const QString bvs = listValue.toUpper();
        // A name listed without a section of its own does not get into `seen`, so a VDDS row it
        // has from an earlier run is removed below.
        if (bvs == OwnKey || bvs == CompanionKey || !document.hasSection(bvs))
            continue;
        seen.insert(bvs);

        const std::optional<System> existing = co_await systems->getByBvs(bvs);
        PartialSystem row;
        // A known system keeps its key; only a new one gets a fresh UUID.
        row.pkUuid = existing ? existing->pkUuid : QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.bvs = bvs;
        row.name = document.value(bvs, QStringLiteral("NAME")).value_or(bvs);
        // A path that is missing or empty arrives as a column given as NULL, not as an absent one,
        // so a program dropped from the registry is cleared in the row too.
        row.patdatimport = programPath(document, bvs, QStringLiteral("PATDATIMPORT"));
        row.mmoinfexport = programPath(document, bvs, QStringLiteral("MMOINFEXPORT"));
        row.mmoexport = programPath(document, bvs, QStringLiteral("MMOEXPORT"));
        row.mmoexportOs = document.value(bvs, QStringLiteral("MMOEXPORT_OS"));
        row.bvsInterface = VddsInterface;
        // `hidden` stays absent: a new system is shown, a known one keeps the user's choice.
        co_await systems->upsert(std::move(row));
        LogService::i(QStringLiteral("VddsInitService: synced BVS=") + bvs);
    }

    const QList<System> known = co_await systems->getAll();
    for (const System &system : known) {
        // Rows with another interface, or with none stored, are not this registry's to remove and
        // stay.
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
    // Orders are read one state at a time, so all states are walked and the orders of other
    // systems skipped.
    for (const PatientState state : allPatientStates) {
        const QList<Patient> orders = co_await stores.orders->getByState(state);
        for (const Patient &order : orders) {
            if (order.bvs != bvs)
                continue;
            co_await ImageStore::deleteFilesOf(stores.images, order.pkUuid);
        }
    }
}
