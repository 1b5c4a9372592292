/*
 * Extracts function names and start addresses from the raw bytes of a PE image, then answers which
 * function an address falls in. Parsing follows the file's own offsets from the DOS header to the
 * COFF header, section headers, symbols and strings, with bounds-checked reads for the numeric
 * fields. The result is sorted once, because the lookup is a binary search.
 */
#include "foundation/platform/coff_symbol_table.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr qsizetype SymbolSize = 18;
constexpr qsizetype SectionHeaderSize = 40;
constexpr quint16 FunctionType = 0x20;
constexpr quint8 ExternalClass = 2;
constexpr quint8 StaticClass = 3;

// Little-endian reads that fail instead of reading past the end.
template <typename T>
std::optional<T> read(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > bytes.size())
        return std::nullopt;
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

} // namespace

CoffSymbolTable CoffSymbolTable::fromImage(const QByteArray &image)
{
    CoffSymbolTable table;
    const std::optional<quint32> peOffset = read<quint32>(image, 0x3C);
    // Each early return hands back the still empty table, so callers see no difference between a
    // foreign file and an image without symbols.
    if (!image.startsWith("MZ") || !peOffset || image.mid(*peOffset, 4) != QByteArray("PE\0\0", 4))
        return table;
    const qsizetype header = qsizetype(*peOffset) + 4;
    const auto sectionCount = read<quint16>(image, header + 2);
    const auto symbolTable = read<quint32>(image, header + 8);
    const auto symbolCount = read<quint32>(image, header + 12);
    const auto optionalSize = read<quint16>(image, header + 16);
    // A symbol table offset of zero means that the image carries no symbols, as after stripping.
    if (!sectionCount || !symbolTable || !symbolCount || !optionalSize || *symbolTable == 0)
        return table;

    std::vector<quint32> sectionStarts;
    // The section headers follow the 20-byte COFF header and the optional header, whose size
    // varies; each holds its section's RVA at byte 12.
    const qsizetype sections = header + 20 + *optionalSize;
    for (quint16 i = 0; i < *sectionCount; ++i) {
        const std::optional<quint32> start = read<quint32>(image, sections + i * SectionHeaderSize + 12);
        if (!start)
            return table;
        sectionStarts.push_back(*start);
    }

    // The string table starts right behind the last record: 10 symbols at offset 1000 put it at
    // 1180.
    const qsizetype strings = qsizetype(*symbolTable) + qsizetype(*symbolCount) * SymbolSize;
    for (quint32 i = 0; i < *symbolCount; ++i) {
        const qsizetype entry = qsizetype(*symbolTable) + qsizetype(i) * SymbolSize;
        const auto value = read<quint32>(image, entry + 8);
        const auto section = read<qint16>(image, entry + 12);
        const auto type = read<quint16>(image, entry + 14);
        const auto storage = read<quint8>(image, entry + 16);
        const auto auxiliary = read<quint8>(image, entry + 17);
        if (!value || !section || !type || !storage || !auxiliary)
            break;
        // Auxiliary records count as symbols but hold other data. With one behind record 4, i
        // becomes 5 here and the loop goes on at 6. This must precede the continue below.
        i += *auxiliary;
        // Section numbers start at 1; zero and negative ones mark undefined, absolute or debugging
        // symbols, which have no section start to add.
        if (*type != FunctionType || (*storage != ExternalClass && *storage != StaticClass) || *section <= 0
            || *section > qint16(sectionStarts.size()))
            continue;
        QByteArray name;
        if (read<quint32>(image, entry) == 0u) {
            // A long name lives in the string table behind the symbols.
            const std::optional<quint32> at = read<quint32>(image, entry + 4);
            const qsizetype start = strings + qsizetype(at.value_or(0));
            if (!at || start >= image.size())
                continue;
            const qsizetype end = image.indexOf('\0', start);
            name = image.mid(start, end < 0 ? -1 : end - start);
        } else {
            name = image.mid(entry, 8);
            // A name of exactly eight bytes has no terminator, so the length is bounded.
            name.truncate(qsizetype(qstrnlen(name.constData(), 8)));
        }
        if (!name.isEmpty())
            table.m_functions.push_back({sectionStarts[std::size_t(*section - 1)] + *value, name});
    }
    std::sort(table.m_functions.begin(), table.m_functions.end(),
              [](const Function &a, const Function &b) { return a.rva < b.rva; });
    return table;
}

std::optional<CoffSymbolTable::Match> CoffSymbolTable::functionAt(quint32 rva) const
{
    // With functions at 0x1000 and 0x1200, RVA 0x1234 finds the end, steps back to 0x1200 and
    // gives offset 0x34. An RVA before the first function has no match.
    const auto after = std::upper_bound(m_functions.begin(), m_functions.end(), rva,
                                        [](quint32 value, const Function &function) { return value < function.rva; });
    if (after == m_functions.begin())
        return std::nullopt;
    const Function &function = *std::prev(after);
    return Match{function.name, rva - function.rva};
}
