#include "domain/entities/column.h"

#include <QString>

#include <gtest/gtest.h>

// GCC 12 at -O3 (the Windows release build) takes the destructor of an empty
// std::optional<QString> inside Column for a read of its uninitialised payload.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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
