/*
 * Checks that the registry file sits at a fixed path under C:\Windows on Windows and directly
 * inside the layout's data directory on other platforms.
 */
#include "foundation/platform/vdds_registry_file.h"

#include "foundation/platform/data_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(VddsRegistryFileTest, LiesInTheFixedWindowsPlaceOrElseInTheDataDirectory)
{
    const DataLayout layout(QStringLiteral("/srv/velmora-data"));
#ifdef Q_OS_WIN
    EXPECT_EQ(VddsRegistryFile::path(layout), QStringLiteral("C:\\Windows\\vdds_mmi.ini"));
#else
    EXPECT_EQ(VddsRegistryFile::path(layout), QStringLiteral("/srv/velmora-data/vdds_mmi.ini"));
#endif
}

} // namespace
