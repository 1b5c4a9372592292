/*
 * Checks the in-memory INI document: sections and their keys stay in the order they were first
 * added, lookups go by exact name, and equality covers order as well as values. Setting a value
 * creates its section if needed and replaces an existing value without moving the key.
 */
#include "foundation/utils/ini_document.h"

#include <gtest/gtest.h>

namespace {

TEST(IniDocumentTest, KeepsSectionsAndKeysInFirstInsertionOrder)
{
    IniDocument document;
    document.setValue(QStringLiteral("B"), QStringLiteral("Y"), QStringLiteral("1"));
    document.setValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("1"));
    document.setValue(QStringLiteral("B"), QStringLiteral("Z"), QStringLiteral("2"));
    // Y already exists, so its value changes from 1 to 3 while it stays ahead of Z.
    document.setValue(QStringLiteral("B"), QStringLiteral("Y"), QStringLiteral("3"));
    document.addSection(QStringLiteral("A"));
    document.addSection(QStringLiteral("C"));

    EXPECT_EQ(document.sectionNames(), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    const IniDocument::Entries expectedB{{QStringLiteral("Y"), QStringLiteral("3")},
                                         {QStringLiteral("Z"), QStringLiteral("2")}};
    EXPECT_EQ(document.entries(QStringLiteral("B")), expectedB);
    EXPECT_EQ(document.entries(QStringLiteral("A")).size(), 1);
    EXPECT_TRUE(document.entries(QStringLiteral("C")).isEmpty());
    EXPECT_TRUE(document.hasSection(QStringLiteral("C")));
}

TEST(IniDocumentTest, LooksUpByExactNameAndReportsMissingOnes)
{
    IniDocument document;
    EXPECT_TRUE(document.isEmpty());
    // An empty value must stay distinct from a missing key: the lookup gives an optional holding
    // an empty text, not nullopt.
    document.setValue(QStringLiteral("PATIENT"), QStringLiteral("ERRORTEXT"), QString());
    EXPECT_FALSE(document.isEmpty());

    const std::optional<QString> present = document.value(QStringLiteral("PATIENT"), QStringLiteral("ERRORTEXT"));
    ASSERT_TRUE(present.has_value());
    EXPECT_TRUE(present->isEmpty());
    EXPECT_FALSE(document.value(QStringLiteral("PATIENT"), QStringLiteral("READY")).has_value());
    EXPECT_FALSE(document.value(QStringLiteral("MMOS"), QStringLiteral("COUNT")).has_value());
    // The document does not fold case; the parser upper-cases the names it stores.
    EXPECT_FALSE(document.value(QStringLiteral("patient"), QStringLiteral("ERRORTEXT")).has_value());
    EXPECT_FALSE(document.hasSection(QStringLiteral("patient")));
    // An unknown section gives an empty list, just like a section without keys; hasSection() tells
    // them apart.
    EXPECT_TRUE(document.entries(QStringLiteral("MMOS")).isEmpty());
}

TEST(IniDocumentTest, EqualityComparesOrderAndValues)
{
    IniDocument first;
    first.setValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("1"));
    first.setValue(QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("2"));

    IniDocument same;
    // Starts as 0 and is replaced below, so equality depends on the final state and not on the
    // steps that led to it.
    same.setValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("0"));
    same.setValue(QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("2"));
    same.setValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("1"));
    EXPECT_EQ(first, same);

    IniDocument reordered;
    reordered.setValue(QStringLiteral("A"), QStringLiteral("Y"), QStringLiteral("2"));
    reordered.setValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("1"));
    EXPECT_NE(first, reordered);
}

} // namespace
