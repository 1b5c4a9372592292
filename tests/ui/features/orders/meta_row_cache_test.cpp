/*
 * Checks when MetaRowCache measures a line of items again and when it answers from what it has
 * kept, reading measureCount() after a call as the probe. Two kinds of result are told apart:
 * whole layouts, limited by the capacity given to the constructor, and line counts, which outlast
 * their layout until retain() leaves their key out. The calls in a test build on one another,
 * because each of them changes what the cache holds and what was used last.
 */
#include "ui/features/orders/meta_row_cache.h"

#include "support/sized_font.h"

#include <gtest/gtest.h>

namespace {

using testing_support::sizedFont;

// In 12 px type these fit on one line at a width of 600 and wrap at 90; the tests rely on both.
const QStringList Items = {QStringLiteral("PatID: 104711"), QStringLiteral("System: Röntgen 1"),
                           QStringLiteral("Hinweis: nüchtern")};

TEST(MetaRowCacheTest, MeasuresAgainOnlyWhenWhatTheLineDependsOnChanges)
{
    MetaRowCache cache;
    const QFont label = sizedFont(12);
    const QFont value = sizedFont(12, QFont::DemiBold);
    // The value font, the line height of 16 and the spacing of 12 are fixed here, so a new
    // measurement can come only from the arguments that are passed.
    const auto place = [&](const QString &key, const QStringList &items, const QFont &labels, int width) {
        return cache.layout(key, items, labels, value, width, 16, 12);
    };

    const MetaRowLayout first = place(QStringLiteral("a"), Items, label, 600);
    place(QStringLiteral("a"), Items, label, 600);
    // Two calls with equal arguments, one measurement. The lists and fonts are compared by
    // content, so an equal key alone would not be enough.
    EXPECT_EQ(cache.measureCount(), 1);

    struct Change
    {
        const char *name;
        QStringList items;
        QFont labels;
        int width;
    };
    // The rows run in this order under the one key "a", so each meets a layout measured for other
    // inputs. The last two are both 90 wide and share their items, which leaves the font as the
    // sole difference.
    const Change changes[] = {
        {"an item's text", {Items.at(0), Items.at(1), QStringLiteral("Hinweis: nicht nüchtern")}, label, 600},
        {"the width", Items, label, 90},
        {"the font", Items, sizedFont(20), 90},
    };
    // Starts at 1 for the measurement made before the loop; the increment in the check below is
    // evaluated once per row.
    int measures = 1;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const MetaRowLayout changed = place(QStringLiteral("a"), change.items, change.labels, change.width);
        EXPECT_EQ(cache.measureCount(), ++measures);
        // Laid out without the cache, as the reference: a cache that counted a measurement but
        // returned the old layout would fail here.
        const MetaRowLayout fresh(change.items, change.labels, value, change.width, 16, 12);
        EXPECT_EQ(changed.lineCount(), fresh.lineCount());
        ASSERT_EQ(changed.items().size(), fresh.items().size());
        for (qsizetype i = 0; i < fresh.items().size(); ++i) {
            EXPECT_EQ(changed.items().at(i).text, fresh.items().at(i).text);
            EXPECT_EQ(changed.items().at(i).rect, fresh.items().at(i).rect);
        }
    }
    // The layout taken at the start still describes the wide line, although its key has been
    // measured for other inputs since.
    EXPECT_EQ(first.lineCount(), 1);
    EXPECT_GT(place(QStringLiteral("a"), Items, label, 90).lineCount(), 1);
}

// With room for one layout, "b" pushes out the layout of "a", yet asking for the line count of "a"
// again costs no measurement. This matters to a list that needs the height of many rows but the
// full layout of few.
TEST(MetaRowCacheTest, KeepsLineCountsOfEveryOrderUntilRetainedAwayAndLayoutsUpToItsCapacity)
{
    MetaRowCache cache(1);
    const QFont label = sizedFont(12);
    const QFont value = sizedFont(12, QFont::DemiBold);
    const auto lines = [&](const char *key, int width) {
        return cache.lineCount(QString::fromLatin1(key), Items, label, value, width, 16, 12);
    };
    EXPECT_EQ(lines("a", 600), 1);
    EXPECT_GT(lines("b", 90), 1);
    EXPECT_EQ(cache.measureCount(), 2);
    // Only one layout fits, but both line counts are kept.
    EXPECT_EQ(lines("a", 600), 1);
    EXPECT_GT(lines("b", 90), 1);
    EXPECT_EQ(cache.measureCount(), 2);
    // A line count follows a change of what it depends on.
    EXPECT_EQ(lines("b", 600), 1);
    EXPECT_EQ(cache.measureCount(), 3);

    // Keeps "b" and forgets "a". So "b" at 600 is still answered at a count of 3, while "a" has to
    // be measured again and brings it to 4.
    cache.retain({QStringLiteral("b")});
    lines("b", 600);
    EXPECT_EQ(cache.measureCount(), 3);
    lines("a", 600);
    EXPECT_EQ(cache.measureCount(), 4);
}

// Three keys compete for two places: a and b cost two measurements, the second a costs none, and c
// costs the third.
TEST(MetaRowCacheTest, KeepsTheRecentlyUsedLayoutsUpToItsCapacity)
{
    MetaRowCache cache(2);
    const QFont label = sizedFont(12);
    const QFont value = sizedFont(12, QFont::DemiBold);
    const auto place = [&](const char *key) { cache.layout(QString::fromLatin1(key), Items, label, value, 600, 16, 12); };
    place("a");
    place("b");
    place("a"); // a is now used more recently than b
    place("c"); // b goes
    EXPECT_EQ(cache.measureCount(), 3);
    place("a");
    place("c");
    EXPECT_EQ(cache.measureCount(), 3);
    // Asked for last, because bringing b back pushes out another layout and would spoil the check
    // of a and c above.
    place("b");
    EXPECT_EQ(cache.measureCount(), 4);
}

} // namespace
