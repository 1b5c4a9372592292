/*
 * Prepares the starting state for crash trials in two stages. create writes the registry file,
 * lets one real start lay down the data directory, then edits the database which that start left.
 * copy gives a trial its own directory from the result, so it needs a create that succeeded for
 * the same template home. Both return at the first failure and leave what was made up to then.
 */
#include "data_template.h"

#include "store_probe.h"
#include "velmora_run.h"

#include <QDir>
#include <QFile>

namespace {

QString dataDirectory(const QString &xdgDataHome)
{
    return QDir(xdgDataHome).filePath(QStringLiteral("Velmora"));
}

// Makes an SQL string literal by doubling the quotes inside the text: O'Neil becomes 'O''Neil', so
// a quote in a path cannot end the literal early.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

QString DataTemplate::create(const QString &velmora, const QString &fakeBvs, const QString &xdgDataHome)
{
    const QString data = dataDirectory(xdgDataHome);
    QDir().mkpath(data);
    QFile registry(QDir(data).filePath(QStringLiteral("vdds_mmi.ini")));
    if (!registry.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + registry.fileName();
    const QByteArray program = fakeBvs.toUtf8();
    registry.write("[BVS]\r\nNAME1=" + QByteArray(VddsSystem) + "\r\n[" + QByteArray(VddsSystem)
                   + "]\r\nNAME=Fake Imaging\r\nPATDATIMPORT=" + program + "\r\nMMOINFEXPORT=" + program
                   + "\r\nMMOEXPORT=" + program + "\r\n");
    registry.close();

    // This start has to end before the store is edited: the tables and the settings row changed
    // below come from it.
    VelmoraRun first(velmora, xdgDataHome);
    if (!first.start(60000))
        return QStringLiteral("the first start did not complete; see ") + first.logFile();
    if (!first.stop())
        return QStringLiteral("the first start did not end cleanly");

    StoreProbe store(QDir(data).filePath(QStringLiteral("lumora4.db")));
    // The closing checkpoint moves the write-ahead log into the main file. copy takes lumora4.db
    // alone and would miss changes still in the log.
    return store.execute(QStringLiteral("UPDATE settings SET api_port = 0 WHERE id = 1;"
                                        "INSERT INTO systems (pk_uuid, bvs, name, patdatimport, mmoexport, "
                                        "bvs_interface, hidden) VALUES ('sys-sidexis', %1, 'Sidexis (sidexis-sim)', "
                                        "'', '', 'SLIDA', 0);"
                                        "PRAGMA wal_checkpoint(TRUNCATE);")
                             .arg(quoted(QString::fromLatin1(SidexisSystem))));
}

QString DataTemplate::copy(const QString &templateHome, const QString &xdgDataHome)
{
    const QDir from(dataDirectory(templateHome));
    const QDir to(dataDirectory(xdgDataHome));
    if (!QDir().mkpath(to.filePath(QString::fromLatin1(MailboxFolder))))
        return QStringLiteral("cannot create ") + to.path();
    for (const QString &name : {QStringLiteral("lumora4.db"), QStringLiteral("vdds_mmi.ini")}) {
        // QFile::copy does not overwrite, so a target that already holds either file ends in an
        // error.
        if (!QFile::copy(from.filePath(name), to.filePath(name)))
            return QStringLiteral("cannot copy ") + from.filePath(name);
    }
    const QDir mailboxes(to.filePath(QString::fromLatin1(MailboxFolder)));
    StoreProbe store(to.filePath(QStringLiteral("lumora4.db")));
    // The paths contain the trial's own directory, so create cannot set them. The three-string arg
    // fills all places in one pass; a %2 inside a path is not taken for a placeholder.
    return store.execute(QStringLiteral("UPDATE systems SET patdatimport = %1, mmoexport = %2 WHERE bvs = %3;")
                             .arg(quoted(mailboxes.filePath(QString::fromLatin1(InboxName))),
                                  quoted(mailboxes.filePath(QString::fromLatin1(OutboxName))),
                                  quoted(QString::fromLatin1(SidexisSystem))));
}
