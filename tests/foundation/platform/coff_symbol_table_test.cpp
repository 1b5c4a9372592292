/*
 * Builds small PE images in memory and checks which function the COFF symbol table finds for an
 * address. Each test lists its symbols, imageWith lays them out as bytes by way of put, and
 * CoffSymbolTable::fromImage parses the result. The expected addresses follow from the section
 * bases that imageWith writes, so those bases and the case table have to change together.
 */
#include "foundation/platform/coff_symbol_table.h"

#include <QList>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// One symbol as the table stores it: value is relative to its section, section counts from 1, and
// auxiliary is the number of 18-byte records that follow the entry.
struct Symbol
{
    QByteArray name;
    quint32 value;
    qint16 section;
    quint16 type;
    quint8 storage;
    quint8 auxiliary = 0;
};

template <typename T>
void put(QByteArray &bytes, qsizetype offset, T value)
{
    // Grows the buffer when the value reaches past its end and never shortens it, so a header
    // field can be patched after later bytes exist.
    if (bytes.size() < offset + qsizetype(sizeof(T)))
        bytes.resize(offset + qsizetype(sizeof(T)), '\0');
    qToLittleEndian(value, bytes.data() + offset);
}

/// A PE image reduced to what the table is read from: the headers, two section headers
/// (.text at 0x1000, .data at 0x8000) and the symbol and string tables.
QByteArray imageWith(const QList<Symbol> &symbols)
{
    QByteArray image("MZ");
    const qsizetype pe = 0x80;
    put<quint32>(image, 0x3C, quint32(pe));
    image.resize(pe, '\0');
    image.append(QByteArray("PE\0\0", 4));
    const qsizetype header = pe + 4;
    const quint16 optionalSize = 0xF0;
    const qsizetype sections = header + 20 + optionalSize;
    const qsizetype symbolTable = sections + 2 * 40;
    put<quint16>(image, header + 2, 2);
    put<quint32>(image, header + 8, quint32(symbolTable));
    qsizetype entries = 0;
    for (const Symbol &symbol : symbols)
        entries += 1 + symbol.auxiliary;
    put<quint32>(image, header + 12, quint32(entries));
    put<quint16>(image, header + 16, optionalSize);
    put<quint32>(image, sections + 12, 0x1000);
    put<quint32>(image, sections + 40 + 12, 0x8000);

    // The first four bytes are kept for the table's own size, so the first long name gets offset
    // 4.
    QByteArray strings(4, '\0');
    qsizetype entry = symbolTable;
    for (const Symbol &symbol : symbols) {
        image.resize(entry + 18 * (1 + symbol.auxiliary), '\0');
        // Names of up to 8 bytes sit in the entry itself. For a longer one the first four bytes
        // stay zero and the next four hold its string table offset.
        if (symbol.name.size() <= 8) {
            image.replace(entry, symbol.name.size(), symbol.name);
        } else {
            put<quint32>(image, entry + 4, quint32(strings.size()));
            strings.append(symbol.name + '\0');
        }
        put<quint32>(image, entry + 8, symbol.value);
        put<qint16>(image, entry + 12, symbol.section);
        put<quint16>(image, entry + 14, symbol.type);
        put<quint8>(image, entry + 16, symbol.storage);
        put<quint8>(image, entry + 17, symbol.auxiliary);
        entry += 18 * (1 + symbol.auxiliary);
    }
    put<quint32>(strings, 0, quint32(strings.size()));
    return image + strings;
}

TEST(CoffSymbolTableTest, NamesTheFunctionHoldingAnAddress)
{
    const QByteArray longName = "_ZN10LogService1eERK7QString";
    const CoffSymbolTable table = CoffSymbolTable::fromImage(imageWith({
        {"main", 0x10, 1, 0x20, 2},
        {longName, 0x200, 1, 0x20, 3, 1}, // a static function with one auxiliary entry
        {"counter", 0x40, 2, 0x00, 2},    // data, not a function
        {"absolute", 0x50, -1, 0x20, 2},  // no section
        {"helper", 0x400, 1, 0x20, 2},
    }));
    ASSERT_FALSE(table.isEmpty());

    struct Case
    {
        quint32 rva;
        std::optional<QByteArray> name;
        quint32 offset;
    };
    // main starts at 0x1000 + 0x10 = 0x1010, so 0x1150 lies 0x140 bytes into it.
    const Case cases[] = {
        {0x1000, std::nullopt, 0},  // before the first function
        {0x1010, "main", 0},
        {0x1150, "main", 0x140},
        {0x1200, longName, 0},
        {0x1234, longName, 0x34},
        {0x1400, "helper", 0},
        {0x1405, "helper", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rva);
        const std::optional<CoffSymbolTable::Match> match = table.functionAt(c.rva);
        ASSERT_EQ(match.has_value(), c.name.has_value());
        if (match) {
            EXPECT_EQ(match->name, *c.name);
            EXPECT_EQ(match->offset, c.offset);
        }
    }
}

TEST(CoffSymbolTableTest, AnythingButAPeImageWithSymbolsGivesAnEmptyTable)
{
    const QByteArray image = imageWith({{"main", 0x10, 1, 0x20, 2}});
    QByteArray withoutSymbols = image;
    // 0x84 is the file header behind the 4-byte signature at 0x80, and 8 is the offset of its
    // symbol table pointer.
    put<quint32>(withoutSymbols, 0x84 + 8, 0);
    // The last input keeps 247 of 494 bytes and so ends inside the optional header, before the
    // section headers at 392.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("MZ"),
        QByteArray("\x7F" "ELF", 4) + image.mid(4),
        withoutSymbols,
        image.left(image.size() / 2),
    };
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.size());
        EXPECT_TRUE(CoffSymbolTable::fromImage(input).isEmpty());
    }
    EXPECT_FALSE(CoffSymbolTable::fromImage(image).isEmpty());
}

} // namespace
