/*
 * Finds the first reason why an imaging system cannot be reached, as a text for the user, or
 * nothing. problem picks the rule by interface type and asks the helpers about one path after the
 * other; they leave each look at the file system to the given PathChecks. Nothing is stored
 * between calls.
 */
#include "workflow/system_reachability.h"

#include "foundation/platform/path_checks.h"
#include "domain/entities/bvs_interface.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

// A path of blanks counts as not given, so "  " is reported by role rather than looked up. Any
// other path is returned untrimmed.
std::optional<QString> given(const std::optional<QString> &path)
{
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> programProblem(const std::optional<QString> &path, const char *role,
                                      const PathChecks &checks)
{
    const std::optional<QString> program = given(path);
    if (!program)
        return QStringLiteral("Programm fehlt: ") + QLatin1String(role);
    if (!checks.isExecutableFile(*program))
        return QStringLiteral("Programm fehlt: ") + QDir::toNativeSeparators(*program);
    return std::nullopt;
}

/// The mailbox file's folder; the file itself may be missing between two messages.
std::optional<QString> mailboxProblem(const std::optional<QString> &path, const char *role, bool mustWrite,
                                      const PathChecks &checks)
{
    const std::optional<QString> mailbox = given(path);
    if (!mailbox)
        return QStringLiteral("Postfachordner fehlt: ") + QLatin1String(role);
    // For "C:/box/in.txt" this is "C:/box"; only the folder is examined.
    const QString folder = QFileInfo(*mailbox).absolutePath();
    if (!checks.isFolder(folder))
        return QStringLiteral("Postfachordner fehlt: ") + QDir::toNativeSeparators(folder);
    // Asked after the existence test, so a missing folder is reported as missing and not as
    // unwritable.
    if (mustWrite && !checks.isWritableFolder(folder))
        return QStringLiteral("Postfachordner nicht beschreibbar: ") + QDir::toNativeSeparators(folder);
    return std::nullopt;
}

} // namespace

std::optional<QString> SystemReachability::problem(const System &system, const PathChecks &checks)
{
    // Here the two program fields hold mailbox paths: patdatimport the inbox, mmoexport the
    // outbox. mmoinfexport is not looked at.
    if (BvsInterface::isSidexis(system.bvsInterface)) {
        // The inbox is written by us, the outbox only read.
        if (auto inbox = mailboxProblem(system.patdatimport, "Eingangspostfach", true, checks))
            return inbox;
        return mailboxProblem(system.mmoexport, "Ausgangspostfach", false, checks);
    }
    // The order decides which problem is named when several programs are missing. The pairs refer
    // to the fields of system without copying them.
    const std::pair<const std::optional<QString> &, const char *> programs[] = {
        {system.patdatimport, "PATDATIMPORT"},
        {system.mmoinfexport, "MMOINFEXPORT"},
        {system.mmoexport, "MMOEXPORT"},
    };
    for (const auto &[path, role] : programs) {
        if (auto missing = programProblem(path, role, checks))
            return missing;
    }
    return std::nullopt;
}
