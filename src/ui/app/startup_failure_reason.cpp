#include "ui/app/startup_failure_reason.h"

#include <array>

namespace {

struct Reason
{
    /// Parts of the technical texts that give this reason, any case; unused places are null.
    std::array<const char *, 4> markers;
    const char *sentence;
};

// In this order: a locked store names the database too, and the log folder lies in the data
// folder, so a log folder that cannot be created means a data folder that cannot be written.
constexpr std::array<Reason, 4> Reasons{{
    // SQLite's messages for SQLITE_BUSY and SQLITE_LOCKED.
    {{"database is locked", "database table is locked"},
     "Die Auftragsdatenbank wird von einem anderen Programm verwendet."},
    {{"Could not create the temp directory", "Could not list the temp directory", "Cannot create log folder"},
     "Der Datenordner von Velmora kann nicht angelegt oder beschrieben werden."},
    {{"Cannot open log file", "old log backup", "lumora4.log"}, "Das Protokoll von Velmora kann nicht geöffnet werden."},
    {{"lumora4.db", "database", "malformed", "schema version"},
     "Die Auftragsdatenbank kann nicht geöffnet werden oder ist beschädigt."},
}};

constexpr const char *General = "Beim Starten ist ein unerwarteter Fehler aufgetreten.";

} // namespace

QString StartupFailureReason::sentence(const QString &failure)
{
    for (const Reason &reason : Reasons) {
        for (const char *marker : reason.markers) {
            if (marker && failure.contains(QLatin1String(marker), Qt::CaseInsensitive))
                return QString::fromUtf8(reason.sentence);
        }
    }
    return QString::fromUtf8(General);
}
