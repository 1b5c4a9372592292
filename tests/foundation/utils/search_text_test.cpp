/*
 * Tests the text search in two steps: folding, which brings different spellings of a name to one
 * form, and matching, which looks for the words of a needle in a text. Folding lowers case, writes
 * umlauts as two letters and sharp s as ss, so a name is found however either side spells it.
 * Matching is tried on raw text and on text folded beforehand, and both ways have to agree.
 */
#include "foundation/utils/search_text.h"

#include <gtest/gtest.h>

namespace {

// Only the German letters are spelled out: the e with diaeresis in "Zoë" stays. A tab or line
// break becomes a space, so words on separate lines stay apart.
TEST(SearchTextTest, FoldsCaseAndSpellsOutUmlautsAndSharpS)
{
    const struct
    {
        QString text;
        QString folded;
    } cases[] = {
        {QStringLiteral("Müller"), QStringLiteral("mueller")},
        {QStringLiteral("MÜLLER"), QStringLiteral("mueller")},
        {QStringLiteral("Mueller"), QStringLiteral("mueller")},
        {QStringLiteral("Öztürk"), QStringLiteral("oeztuerk")},
        {QStringLiteral("Jäger"), QStringLiteral("jaeger")},
        {QStringLiteral("Äbi"), QStringLiteral("aebi")},
        {QStringLiteral("Strauß"), QStringLiteral("strauss")},
        {QStringLiteral("STRAUẞ"), QStringLiteral("strauss")},
        // u followed by a combining diaeresis, as some sources write ü.
        {QStringLiteral("Mu\u0308ller"), QStringLiteral("mueller")},
        {QStringLiteral("Zoë"), QStringLiteral("zoë")},
        {QStringLiteral("A\tB\nC"), QStringLiteral("a b c")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchText::fold(c.text), c.folded) << c.text.toStdString();
}

// The needle is split at white space and its words may stand in any order, but each has to occur.
// A word matches inside a longer one: "0023" is in "100234", while "0024" is not, since its digits
// do not stand together there. "mul" misses "Müller" because the folded text reads "mueller". A
// needle without words matches even an empty text.
TEST(SearchTextTest, FindsNamesAsTypedOrSpelledOut)
{
    const struct
    {
        QString needle;
        QString text;
        bool found;
    } cases[] = {
        {QStringLiteral("mül"), QStringLiteral("Müller"), true},
        {QStringLiteral("muel"), QStringLiteral("Müller"), true},
        {QStringLiteral("MUELLER"), QStringLiteral("Müller"), true},
        {QStringLiteral("Müller"), QStringLiteral("Mueller"), true},
        {QStringLiteral("strass"), QStringLiteral("Straßer"), true},
        {QStringLiteral("straß"), QStringLiteral("Strasser"), true},
        {QStringLiteral("ller"), QStringLiteral("Müller"), true},
        {QStringLiteral("mul"), QStringLiteral("Müller"), false},
        {QStringLiteral("müll"), QStringLiteral("Muller"), false},
        {QStringLiteral("müller erika"), QStringLiteral("Erika Müller"), true},
        {QStringLiteral("  erika   mül "), QStringLiteral("Müller\nErika\n100234"), true},
        {QStringLiteral("müller hans"), QStringLiteral("Erika Müller"), false},
        {QStringLiteral("0023"), QStringLiteral("Müller Erika 100234"), true},
        {QStringLiteral("0024"), QStringLiteral("Müller Erika 100234"), false},
        {QString(), QStringLiteral("Müller"), true},
        {QStringLiteral("   "), QString(), true},
        {QStringLiteral("a"), QString(), false},
    };
    for (const auto &c : cases) {
        const SearchText search(c.needle);
        EXPECT_EQ(search.matches(c.text), c.found) << c.needle.toStdString() << " in " << c.text.toStdString();
        // A caller that keeps folded texts can skip folding per search; this holds that shortcut
        // to the same answer as matches().
        EXPECT_EQ(search.matchesFolded(SearchText::fold(c.text)), c.found) << c.needle.toStdString();
    }
    // White space alone counts as empty, in line with the blank needle above that matches
    // everything.
    EXPECT_TRUE(SearchText(QStringLiteral(" \t")).isEmpty());
    EXPECT_FALSE(SearchText(QStringLiteral("x")).isEmpty());
}

} // namespace
