/*
 * Converts between bytes and UTF-16 through two constant tables that describe the same 128 upper
 * characters. Decoding indexes upperHalf directly with the byte minus 0x80, while encoding
 * searches reverseTable by code point. Because reverseTable is derived from upperHalf, an edit to
 * upperHalf reaches both directions. Values below 0x80 bypass the tables both ways.
 */
#include "foundation/utils/cp850_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> upperHalf{
    // 0x80
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    // 0x90
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00F8', u'\u00A3', u'\u00D8', u'\u00D7', u'\u0192',
    // 0xA0
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u00AE', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    // 0xB0
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u00C1', u'\u00C2', u'\u00C0',
    u'\u00A9', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u00A2', u'\u00A5', u'\u2510',
    // 0xC0
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u00E3', u'\u00C3',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u00A4',
    // 0xD0
    u'\u00F0', u'\u00D0', u'\u00CA', u'\u00CB', u'\u00C8', u'\u0131', u'\u00CD', u'\u00CE',
    u'\u00CF', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u00A6', u'\u00CC', u'\u2580',
    // 0xE0
    u'\u00D3', u'\u00DF', u'\u00D4', u'\u00D2', u'\u00F5', u'\u00D5', u'\u00B5', u'\u00FE',
    u'\u00DE', u'\u00DA', u'\u00DB', u'\u00D9', u'\u00FD', u'\u00DD', u'\u00AF', u'\u00B4',
    // 0xF0
    u'\u00AD', u'\u00B1', u'\u2017', u'\u00BE', u'\u00B6', u'\u00A7', u'\u00F7', u'\u00B8',
    u'\u00B0', u'\u00A8', u'\u00B7', u'\u00B9', u'\u00B3', u'\u00B2', u'\u25A0', u'\u00A0',
};

struct ReverseEntry
{
    char16_t codePoint;
    std::uint8_t byte;
};

// The reverse table is sorted by code point at compile time, so encoding needs no
// table built at run time.
constexpr std::array<ReverseEntry, 128> reverseTable = [] {
    std::array<ReverseEntry, 128> table{};
    // The index yields the byte: entry 0 pairs U+00C7 with 0x80, entry 4 pairs U+00E4 with 0x84.
    for (std::size_t i = 0; i < upperHalf.size(); ++i)
        table[i] = {upperHalf[i], static_cast<std::uint8_t>(0x80 + i)};
    std::sort(table.begin(), table.end(),
              [](const ReverseEntry &a, const ReverseEntry &b) { return a.codePoint < b.codePoint; });
    return table;
}();

// Comparing neighbours is enough because the table is sorted. A character entered twice in
// upperHalf stops the build, since one of its two bytes would not survive decoding and encoding
// again.
static_assert(std::adjacent_find(reverseTable.begin(), reverseTable.end(),
                                 [](const ReverseEntry &a, const ReverseEntry &b) {
                                     return a.codePoint == b.codePoint;
                                 })
                  == reverseTable.end(),
              "every code page 850 character has exactly one byte");

char encodeUnit(char16_t unit)
{
    if (unit < 0x80)
        return static_cast<char>(unit);
    const auto it = std::lower_bound(reverseTable.begin(), reverseTable.end(), unit,
                                     [](const ReverseEntry &entry, char16_t value) { return entry.codePoint < value; });
    // The search stops at the first entry not below the unit, which may be another character or
    // the end. U+20AC, for instance, lands on U+2500, so only an exact match counts.
    if (it == reverseTable.end() || it->codePoint != unit)
        return '?';
    return static_cast<char>(it->byte);
}

} // namespace

QString Cp850Codec::decodeBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // Plain char may be signed: without this cast 0x84 could be negative, pass the test below
        // 0x80 and miss the table, where it selects entry 4.
        const auto value = static_cast<std::uint8_t>(byte);
        text.append(QChar(value < 0x80 ? char16_t(value) : upperHalf[value - 0x80]));
    }
    return text;
}

QByteArray Cp850Codec::encodeString(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar character : text)
        bytes.append(encodeUnit(character.unicode()));
    return bytes;
}
