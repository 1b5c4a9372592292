/*
 * Compares what a trial left on disk with what should be there and describes each difference in a
 * line of text. orders and sidexisImages hold database rows against lists from the caller,
 * imageStore matches rows and files in both directions, and tempFolder looks for leftovers. The
 * checks share only the setup and the data directory and keep no results, so they can be called in
 * any order. The road in the setup decides where exported files lie and whether orders looks at
 * images.
 */
#include "trial_checks.h"

#include "data_template.h"
#include "store_probe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <algorithm>

namespace {

// A file that cannot be opened gives the same result as an empty one; callers that care must treat
// empty as a failure, as imageStore does.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString databasePath(const QString &data)
{
    return QDir(data).filePath(QStringLiteral("lumora4.db"));
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

TrialChecks::TrialChecks(TrialSetup setup, QString dataDirectory)
    : m_setup(std::move(setup))
    , m_data(std::move(dataDirectory))
{
}

// Looks only at the orders in accepted; others in the store are not reported. A store that cannot
// be opened yields no rows, so each accepted order is then reported as gone.
QStringList TrialChecks::orders(const QStringList &accepted)
{
    QStringList violations;
    StoreProbe store(databasePath(m_data));
    QHash<QString, StoreProbe::Order> byUuid;
    for (const StoreProbe::Order &order : store.orders())
        byUuid.insert(order.uuid, order);
    QHash<QString, QStringList> imagesOf;
    for (const StoreProbe::ImageRow &row : store.imageRows())
        imagesOf[row.orderUuid].append(row.mmoid);

    QStringList expected;
    for (int i = 1; i <= m_setup.imagesPerOrder; ++i)
        expected.append(QStringLiteral("IMG%1").arg(i));
    for (const QString &uuid : accepted) {
        const auto order = byUuid.constFind(uuid);
        if (order == byUuid.cend()) {
            violations.append(QStringLiteral("order %1 is gone").arg(uuid));
            continue;
        }
        // State and images are checked separately, so one order can add two violations.
        if (order->state != QLatin1String("MMOEXPORT_READY"))
            violations.append(QStringLiteral("order %1 (%2) is in %3").arg(uuid, order->patid, order->state));
        // A Sidexis order's images are counted per patient number (sidexisImages).
        if (m_setup.road == TrialSetup::Road::Vdds && sorted(imagesOf.value(uuid)) != expected) {
            violations.append(QStringLiteral("order %1 (%2) has the images [%3], not [%4]")
                                  .arg(uuid, order->patid, sorted(imagesOf.value(uuid)).join(QLatin1Char(' ')),
                                       expected.join(QLatin1Char(' '))));
        }
    }
    return violations;
}

// Merges the images of all orders with the same patient number, on both sides, before comparing.
// An image filed under another order of the same patient is therefore no violation here.
QStringList TrialChecks::sidexisImages(const QHash<QString, QStringList> &sent)
{
    QStringList violations;
    StoreProbe store(databasePath(m_data));
    QHash<QString, QStringList> stored;
    for (const StoreProbe::ImageRow &row : store.imageRows())
        stored[row.patid].append(row.mmoid);
    // Takes the numbers from both sides: with only the sent ones, images stored for a patient for
    // whom nothing was sent would go unnoticed.
    QSet<QString> patids(sent.keyBegin(), sent.keyEnd());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        patids.insert(it.key());
    for (const QString &patid : patids) {
        // Lists are compared, not sets, so duplicates count: a.png, b.png sent against a.png,
        // a.png, b.png stored is a violation, while a mere difference in order is not.
        const QStringList want = sorted(sent.value(patid));
        const QStringList have = sorted(stored.value(patid));
        if (want != have) {
            violations.append(QStringLiteral("patient %1: the imaging system sent [%2], the store holds [%3]")
                                  .arg(patid, want.join(QLatin1Char(' ')), have.join(QLatin1Char(' '))));
        }
    }
    return violations;
}

// Goes from the rows to the files first, collecting the paths in named, then from the folder back
// to that set. The second pass depends on the first having seen all rows.
QStringList TrialChecks::imageStore()
{
    QStringList violations;
    StoreProbe store(databasePath(m_data));
    QSet<QString> named;
    for (const StoreProbe::ImageRow &row : store.imageRows()) {
        if (!row.filePath) {
            // An order whose submission was cut off may keep rows without files.
            if (row.orderState != QLatin1String("MMOEXPORT_READY"))
                continue;
            violations.append(QStringLiteral("image %1 of order %2 has no file").arg(row.mmoid, row.orderUuid));
            continue;
        }
        // Recorded before the content check, so a file that differs from its export is not
        // reported a second time as belonging to no row. The absolute form matches the one used
        // for the folder listing.
        named.insert(QFileInfo(*row.filePath).absoluteFilePath());
        if (!QFileInfo::exists(*row.filePath)) {
            violations.append(QStringLiteral("image %1 of order %2: %3 does not exist")
                                  .arg(row.mmoid, row.orderUuid, *row.filePath));
            continue;
        }
        const QByteArray exported = contentOf(_exportedFile(row.mmoid));
        // An empty export is a violation in itself: contentOf also returns empty for an unreadable
        // file, and two unreadable files would otherwise count as equal.
        if (exported.isEmpty() || contentOf(*row.filePath) != exported) {
            violations.append(QStringLiteral("image %1 of order %2: %3 differs from the exported file %4")
                                  .arg(row.mmoid, row.orderUuid, *row.filePath, _exportedFile(row.mmoid)));
        }
    }
    const QDir images(QDir(m_data).filePath(QStringLiteral("images")));
    // Hidden and system entries are listed too, so that such a leftover is not overlooked.
    // Subfolders are not searched.
    const QFileInfoList files = images.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (!named.contains(file.absoluteFilePath()))
            violations.append(QStringLiteral("image store file %1 belongs to no image row").arg(file.fileName()));
    }
    return violations;
}

// Works by exclusion: whatever matches none of the known traces is reported. A missing folder
// lists as empty and gives no violation.
QStringList TrialChecks::tempFolder()
{
    QStringList violations;
    const QDir temp(QDir(m_data).filePath(QStringLiteral("temp")));
    // The stand-in's own traces and its scenario; its export folder must end up empty,
    // since Velmora takes every exported file it copies.
    const QStringList traces{QStringLiteral("fake-bvs.json"), QStringLiteral("fake-bvs-runs.log"),
                             QStringLiteral("fake-bvs-received-*.ini"), QStringLiteral("fake-bvs-sent"),
                             QStringLiteral("fake-bvs-export")};
    const QStringList all = temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : all) {
        // The traces are wildcard patterns: fake-bvs-received-1.ini passes, other.ini is reported.
        if (!QDir::match(traces, name))
            violations.append(QStringLiteral("left in the temp folder: %1").arg(name));
    }
    // The folder itself is among the permitted traces, so its content needs a look of its own.
    const QStringList exported = QDir(temp.filePath(QStringLiteral("fake-bvs-export")))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : exported)
        violations.append(QStringLiteral("exported file not taken: fake-bvs-export/%1").arg(name));
    return violations;
}

// Static, so it can be asked between two starts without a TrialSetup. It returns bare file names,
// and an empty list when the folder does not exist.
QStringList TrialChecks::unfinishedCopies(const QString &dataDirectory)
{
    const QDir images(QDir(dataDirectory).filePath(QStringLiteral("images")));
    return images.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

// On the VDDS road the suffix is added, so IMG1 is looked up as temp/fake-bvs-sent/IMG1.png. For
// Sidexis the id already is the file name inside the mailbox folder.
QString TrialChecks::_exportedFile(const QString &mmoid) const
{
    if (m_setup.road == TrialSetup::Road::Vdds)
        return QDir(m_data).filePath(QStringLiteral("temp/fake-bvs-sent/") + mmoid + QStringLiteral(".png"));
    return QDir(m_data).filePath(QString::fromLatin1(DataTemplate::MailboxFolder) + QLatin1Char('/') + mmoid);
}
