/*
 * Pins down the three states of a Column: default constructed it is absent, from an empty optional
 * it is given but null, and from a string it is given and not null.
 */
#include "data/database/tables/column.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(ColumnTest, TellsAbsentFromNullFromGiven)
{
    const Column<QString> absent;
    const Column<QString> null = std::nullopt;
    const Column<QString> emptyOptional = std::optional<QString>();
    const Column<QString> given = QStringLiteral("");

    EXPECT_TRUE(absent.isAbsent());
    EXPECT_FALSE(absent.isNull());
    EXPECT_TRUE(null.isGiven());
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null, emptyOptional);
    EXPECT_TRUE(given.isGiven());
    EXPECT_FALSE(given.isNull());
    EXPECT_EQ(given.value(), QStringLiteral(""));
    EXPECT_NE(absent, null);
    EXPECT_NE(null, given);
}

} // namespace
