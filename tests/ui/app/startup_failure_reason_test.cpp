/*
 * Checks that raw error texts from a failed start-up are turned into the right German sentence. A
 * table pairs each message with one of five sentences, and one loop passes the message to
 * StartupFailureReason::sentence and compares the whole result. Paths and system details in the
 * messages vary, so the choice has to rest on the wording around them.
 */
#include "ui/app/startup_failure_reason.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupFailureReasonTest, SaysInASentenceWhyTheStartUpFailed)
{
    const QString locked = QStringLiteral("Die Auftragsdatenbank wird von einem anderen Programm verwendet.");
    const QString dataFolder = QStringLiteral("Der Datenordner von Velmora kann nicht angelegt oder beschrieben werden.");
    const QString store = QStringLiteral("Die Auftragsdatenbank kann nicht geöffnet werden oder ist beschädigt.");
    // The log sentence has to win over the store sentence by what was opened: "Cannot open log
    // file …" belongs here, while "Cannot open …/lumora4.db" is a store failure. "Cannot create
    // log folder" is neither, it counts as a data folder problem.
    const QString log = QStringLiteral("Das Protokoll von Velmora kann nicht geöffnet werden.");
    const QString general = QStringLiteral("Beim Starten ist ein unerwarteter Fehler aufgetreten.");
    struct Case
    {
        const char *failure;
        // A reference, so the sentences above must outlive the table.
        const QString &sentence;
    };
    const Case cases[] = {
        // SQLITE_BUSY and SQLITE_LOCKED, as SQLite words them.
        {"database is locked", locked},
        {"Database is locked", locked},
        {"database table is locked", locked},
        {"Could not create the temp directory C:/Users/empfang/AppData/Roaming/Velmora/temp", dataFolder},
        {"Could not list the temp directory /home/empfang/.local/share/Velmora/temp", dataFolder},
        {"Cannot create log folder /home/empfang/.local/share/Velmora/logs", dataFolder},
        {"Cannot open log file /data/Velmora/logs/lumora4.log: Permission denied", log},
        {"Cannot delete old log backup /data/Velmora/logs/lumora4.log.1", log},
        {"Cannot move /data/Velmora/logs/lumora4.log to /data/Velmora/logs/lumora4.log.1: Access denied", log},
        {"Cannot open /data/Velmora/lumora4.db: unable to open database file", store},
        {"file is not a database", store},
        {"database disk image is malformed", store},
        {"attempt to write a readonly database", store},
        {"Unsupported database schema version 2 (expected 1): no strategy for schema updates has been provided",
         store},
        {"std::bad_alloc", general},
        {"", general},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(StartupFailureReason::sentence(QString::fromUtf8(c.failure)), c.sentence);
    }
}

} // namespace
