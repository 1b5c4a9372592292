// The INI dialect reader on a file's bytes, and the code page 850 decoder on the same bytes.

#include "foundation/utils/cp850_codec.h"
#include "foundation/utils/ini_parser.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

namespace {

bool isTrimmed(const QString &text)
{
    return text == text.trimmed();
}

// Needed beside isTrimmed, which notices a line break at either end of the text but not one in the
// middle.
bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The two checks together mean that no two byte values share a character; if they did, encoding
// could not give back both.
void checkCodePage850(const QByteArray &bytes)
{
    const QString text = Cp850Codec::decodeBytes(bytes);
    fuzzCheck(text.size() == bytes.size(), "code page 850 gives one character per byte");
    fuzzCheck(Cp850Codec::encodeString(text) == bytes, "code page 850 encodes decoded bytes back to themselves");
}

void checkDocument(const IniDocument &document)
{
    for (const QString &section : document.sectionNames()) {
        // An empty section name passes these checks; only keys have to be non-empty.
        fuzzCheck(section == IniParser::upperCase(section), "section names are upper case");
        fuzzCheck(isTrimmed(section) && !holdsLineBreak(section), "section names are trimmed single lines");
        for (const auto &[key, value] : document.entries(section)) {
            fuzzCheck(!key.isEmpty() && key == IniParser::upperCase(key), "keys are upper case and not empty");
            // A key holding '=' would be split at another place when the written document is read
            // again.
            fuzzCheck(isTrimmed(key) && !holdsLineBreak(key) && !key.contains(QLatin1Char('=')),
                      "keys are trimmed single lines without '='");
            fuzzCheck(isTrimmed(value) && !holdsLineBreak(value), "values are trimmed single lines");
            // The listing and the lookup have to agree, also when the input repeats a key within a
            // section.
            fuzzCheck(document.value(section, key) == value, "a listed key reads back its value");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    checkCodePage850(bytes);

    // Arbitrary bytes have to give a document, since parsing returns no error that could be
    // checked here.
    const IniDocument document = IniParser::parseBytes(bytes);
    checkDocument(document);

    // What was read from a file can be written back, and reads back the same.
    const Result<QByteArray> written = IniParser::writeBytes(document);
    // Has to come before value() is used: a failed write aborts here with a clear report.
    fuzzCheck(written.isOk(), "a document read from a file can be written as ISO 8859-1");
    // Compares documents and not bytes, because the input's own spacing and letter case need not
    // survive the first reading.
    fuzzCheck(IniParser::parseBytes(written.value()) == document, "writing and reading again gives the same document");
    return 0;
}
