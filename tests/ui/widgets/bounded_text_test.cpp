/*
 * Checks that a text up to the bound comes back unchanged and a longer one is cut and given an
 * ellipsis.
 */
#include "ui/widgets/bounded_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BoundedTextTest, CutsOnlyTextsLongerThanTheBoundAndMarksTheCut)
{
    // The bound counts UTF-16 units, so "😀" takes two. The ellipsis comes on top of it: a cut text
    // can be bound + 1 units long.
    constexpr qsizetype bound = BoundedText::MaximumLength;
    const QString ellipsis = QStringLiteral("…");
    // "😀" is a surrogate pair: the cut never splits one.
    const QString smiley = QStringLiteral("😀");
    struct Case
    {
        const char *name;
        QString text;
        QString expected;
    };
    // With bound - 1 letters in front, the pair would straddle the cut, so it goes entirely and
    // one unit stays unused. With bound - 2 letters it ends exactly at the bound and is kept, and
    // only the "x" is lost.
    const std::vector<Case> cases{
        {"empty", QString(), QString()},
        {"short", QStringLiteral("Müller"), QStringLiteral("Müller")},
        {"exactly the bound", QString(bound, u'M'), QString(bound, u'M')},
        {"one over", QString(bound + 1, u'M'), QString(bound, u'M') + ellipsis},
        {"three million", QString(3'000'000, u'M'), QString(bound, u'M') + ellipsis},
        {"pair across the bound", QString(bound - 1, u'M') + smiley + QStringLiteral("x"),
         QString(bound - 1, u'M') + ellipsis},
        {"pair before the bound", QString(bound - 2, u'M') + smiley + QStringLiteral("x"),
         QString(bound - 2, u'M') + smiley + ellipsis},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BoundedText::cut(c.text), c.expected) << c.name;
}

} // namespace
