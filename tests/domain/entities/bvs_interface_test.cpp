/*
 * Checks how an optional stored text becomes an interface name and two yes/no answers. A missing
 * or null text counts as VDDS, case does not matter, and a value such as twain is neither VDDS nor
 * Sidexis.
 */
#include "domain/entities/bvs_interface.h"

#include <gtest/gtest.h>

namespace {

TEST(BvsInterfaceTest, NoneOrEmptyIsVddsAndNamesCompareWithoutCase)
{
    struct Case
    {
        std::optional<QString> stored;
        const char *name;
        bool vdds;
        bool sidexis;
    };
    const Case cases[] = {
        {std::nullopt, "VDDS", true, false},
        {QString(), "VDDS", true, false},
        {QStringLiteral("VDDS"), "VDDS", true, false},
        {QStringLiteral("vdds"), "VDDS", true, false},
        {QStringLiteral("SLIDA"), "SLIDA", false, true},
        {QStringLiteral("Slida"), "SLIDA", false, true},
        {QStringLiteral("twain"), "TWAIN", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(BvsInterface::name(c.stored), QString::fromLatin1(c.name));
        EXPECT_EQ(BvsInterface::isVdds(c.stored), c.vdds);
        EXPECT_EQ(BvsInterface::isSidexis(c.stored), c.sidexis);
    }
}

} // namespace
