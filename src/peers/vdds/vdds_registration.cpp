/*
 * Edits and reads the registry document in memory; loading and saving it is left to the caller.
 * registerProgram brings the program's own section and its entry under [PVS] up to date and
 * reports whether anything changed, so that an unchanged file need not be written. listedSystems
 * follows each name under [BVS] to the section that describes it and builds a row from that.
 */
#include "peers/vdds/vdds_registration.h"

#include "foundation/utils/ini_document.h"
#include "foundation/utils/ini_parser.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Never an imaging system to send orders to, even when listed under [BVS].
const QString CompanionKey = QStringLiteral("KALTMARK_SCRIPTA");
const QString PvsSection = QStringLiteral("PVS");
const QString BvsSection = QStringLiteral("BVS");
const QString VddsInterface = QStringLiteral("VDDS");

const std::array<std::pair<QString, QString>, 3> &ownEntries()
{
    static const std::array<std::pair<QString, QString>, 3> entries{{
        {QStringLiteral("NAME"), QStringLiteral("quillon/ident")},
        {QStringLiteral("STAGES"), QStringLiteral("134")},
        {QStringLiteral("VERSION"), QStringLiteral("1.4")},
    }};
    return entries;
}

// A program path as the system's section gives it. An _OS value of 3 marks a path written
// with "/" for Windows.
std::optional<QString> programPath(const IniDocument &document, const QString &section, const QString &key)
{
    const std::optional<QString> path = document.value(section, key);
    if (!path || path->isEmpty())
        return std::nullopt;
    // With _OS at 3, "C:/XRAY/IMPORT.EXE" becomes "C:\XRAY\IMPORT.EXE"; with other values the path
    // stays as written.
    if (document.value(section, key + QStringLiteral("_OS")) == QStringLiteral("3"))
        return QString(*path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

} // namespace

bool VddsRegistration::registerProgram(IniDocument &document)
{
    const QString ownKey(OwnKey);
    // Adding a section need not set `changed`: a section that was missing holds no values, so the
    // steps after it report a change anyway.
    document.addSection(ownKey);
    bool changed = false;
    for (const auto &[key, value] : ownEntries()) {
        if (document.value(ownKey, key) != value) {
            document.setValue(ownKey, key, value);
            changed = true;
        }
    }

    document.addSection(PvsSection);
    const IniDocument::Entries programs = document.entries(PvsSection);
    const bool listed = std::any_of(programs.cbegin(), programs.cend(),
                                    [](const auto &entry) { return entry.second.toUpper() == OwnKey; });
    if (listed)
        return changed;

    // Takes the first free number, filling gaps: with NAME1 and NAME3 present the program becomes
    // NAME2.
    int number = 1;
    while (document.value(PvsSection, QStringLiteral("NAME%1").arg(number)))
        ++number;
    document.setValue(PvsSection, QStringLiteral("NAME%1").arg(number), ownKey);
    return true;
}

QList<PartialSystem> VddsRegistration::listedSystems(const IniDocument &document)
{
    QList<PartialSystem> rows;
    for (const auto &[listKey, listValue] : document.entries(BvsSection)) {
        const QString bvs = IniParser::upperCase(listValue);
        // A name without a section of its own gives no row, so VddsInitService treats a stored
        // VDDS system of that name as no longer listed.
        if (bvs == OwnKey || bvs == CompanionKey || !document.hasSection(bvs))
            continue;
        PartialSystem row;
        row.bvs = bvs;
        row.name = document.value(bvs, QStringLiteral("NAME")).value_or(bvs);
        row.patdatimport = programPath(document, bvs, QStringLiteral("PATDATIMPORT"));
        row.mmoinfexport = programPath(document, bvs, QStringLiteral("MMOINFEXPORT"));
        row.mmoexport = programPath(document, bvs, QStringLiteral("MMOEXPORT"));
        row.mmoexportOs = document.value(bvs, QStringLiteral("MMOEXPORT_OS"));
        row.bvsInterface = VddsInterface;
        rows.append(std::move(row));
    }
    return rows;
}
