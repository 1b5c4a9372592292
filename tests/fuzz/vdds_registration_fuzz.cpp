// The vdds_mmi.ini registration reader: the registry file's bytes read, the program
// registered and the imaging systems listed.

#include "foundation/utils/ini_parser.h"
#include "peers/vdds/vdds_registration.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    IniDocument document = IniParser::parseBytes(bytes);
    VddsRegistration::registerProgram(document);
    fuzzCheck(!VddsRegistration::registerProgram(document), "registering twice changes nothing the second time");
    const QList<PartialSystem> listed = VddsRegistration::listedSystems(document);

    for (const PartialSystem &system : listed) {
        const QString bvs = system.bvs.value().value_or(QString());
        fuzzCheck(document.hasSection(bvs), "a listed system has a section of its own");
        fuzzCheck(bvs != VddsRegistration::OwnKey, "the program itself is never an imaging system");
        fuzzCheck(system.pkUuid.isAbsent() && system.hidden.isAbsent(), "listing leaves key and visibility to the caller");
        fuzzCheck(system.name.value().has_value(), "a listed system always has a name");
    }

    // The registered file is written whole and read again at the next start: it must read
    // back as written, registered and with the same systems.
    const Result<QByteArray> written = IniParser::writeBytes(document);
    fuzzCheck(written.isOk(), "a registered registry can be written as ISO 8859-1");
    IniDocument reread = IniParser::parseBytes(written.value());
    fuzzCheck(reread == document, "the registry written reads back the same");
    fuzzCheck(!VddsRegistration::registerProgram(reread), "the registry written is registered");
    fuzzCheck(VddsRegistration::listedSystems(reread) == listed, "the registry written lists the same systems");
    return 0;
}
