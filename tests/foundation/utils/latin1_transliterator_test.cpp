/*
 * Runs a table of Unicode texts through the transliterator and compares each result with a
 * hand-written one. The rows fix an order of preference: a Latin-1 character stays, another letter
 * falls back to its base letter or a spelled-out form, and what has neither becomes a question
 * mark. Each result is also scanned to confirm that it fits into Latin-1. The rows are independent
 * of each other, so a new rule needs just another row.
 */
#include "foundation/utils/latin1_transliterator.h"

#include <gtest/gtest.h>

namespace {

// Looks at UTF-16 units, not whole characters. Both halves of a surrogate pair lie above 0xFF, so
// an emoji left in the text fails here too. Empty text passes.
bool allLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

} // namespace

TEST(Latin1TransliteratorTest, GivesEachCharacterItsNearestLatin1Form)
{
    struct Case
    {
        const char *label;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"ASCII stays", QStringLiteral("Meyer, Hans-Peter"), QStringLiteral("Meyer, Hans-Peter")},
        {"German umlauts and sharp s are Latin-1", QStringLiteral("M\u00fcller \u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df"),
         QStringLiteral("M\u00fcller \u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df")},
        {"ae ligature and o slash are Latin-1", QStringLiteral("\u00c6sa \u00f8\u00e6"), QStringLiteral("\u00c6sa \u00f8\u00e6")},
        {"empty", QString(), QString()},
        {"Turkish s and g with their marks", QStringLiteral("Ay\u015fe Da\u011f \u015e\u011e"), QStringLiteral("Ayse Dag SG")},
        {"Turkish dotless and dotted i", QStringLiteral("Y\u0131lmaz \u0130nan"), QStringLiteral("Yilmaz Inan")},
        {"the whole name of the order", QStringLiteral("\u00d6zt\u00fcrk, Ay\u015fe"), QStringLiteral("\u00d6zt\u00fcrk, Ayse")},
        {"Polish l with stroke", QStringLiteral("\u0141ukasz Wa\u0142\u0119sa"), QStringLiteral("Lukasz Walesa")},
        {"Croatian d with stroke", QStringLiteral("\u0110or\u0111e"), QStringLiteral("Dorde")},
        {"oe ligature", QStringLiteral("\u0152uvre c\u0153ur"), QStringLiteral("OEuvre coeur")},
        {"Czech caron letters", QStringLiteral("Dvo\u0159\u00e1k \u010cech \u017d"), QStringLiteral("Dvor\u00e1k Cech Z")},
        {"Romanian comma below", QStringLiteral("\u0218tefan \u021bar\u0103"), QStringLiteral("Stefan tara")},
        {"Hungarian double acute", QStringLiteral("Erd\u0151s \u0170"), QStringLiteral("Erdos U")},
        {"a letter with two accents keeps the one Latin-1 has", QStringLiteral("\u01d8"), QStringLiteral("\u00fc")},
        {"base letter and separate accent give the Latin-1 letter", QStringLiteral("Mu\u0308ller"), QStringLiteral("M\u00fcller")},
        {"base letter and an accent Latin-1 lacks", QStringLiteral("s\u0327"), QStringLiteral("s")},
        {"accent without a letter is dropped", QStringLiteral("\u0301x"), QStringLiteral("x")},
        {"ligature from its compatibility form", QStringLiteral("\ufb01sch"), QStringLiteral("fisch")},
        {"capital sharp s", QStringLiteral("GRO\u1e9e"), QStringLiteral("GROSS")},
        {"typographic apostrophe and dash", QStringLiteral("O\u2019Brien\u2013Meyer"), QStringLiteral("O'Brien-Meyer")},
        {"spacing accent has no letter", QStringLiteral("a\u02dbb"), QStringLiteral("a?b")},
        {"Chinese", QStringLiteral("\u738b\u82b3"), QStringLiteral("??")},
        {"Greek and Cyrillic have no Latin-1 letters", QStringLiteral("\u03a9 \u0416"), QStringLiteral("? ?")},
        {"emoji: one ? per character, not per UTF-16 unit", QStringLiteral("A\U0001F600B\U0001F468"),
         QStringLiteral("A?B?")},
        {"a lone surrogate", QString(QChar(0xD83D)) + QStringLiteral("x"), QStringLiteral("?x")},
        {"euro sign has no letter form", QStringLiteral("5\u20ac"), QStringLiteral("5?")},
    };
    for (const Case &c : cases) {
        // Both expectations below report this label when they fail, which tells rows apart whose
        // texts look alike in print.
        SCOPED_TRACE(c.label);
        const QString result = Latin1Transliterator::transliterate(c.text);
        EXPECT_EQ(result, c.expected) << result.toStdString();
        // Catches a row whose expected text itself holds a character above 0xFF, which the
        // comparison alone would let through.
        EXPECT_TRUE(allLatin1(result));
    }
}
