/*
 * Checks that the settings live in a single row with id 1. The first save inserts it and later
 * saves change only the columns they are given.
 */
#include "store/database/daos/settings_dao.h"

#include "store/database/database_test.h"

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

class SettingsDaoTest : public DatabaseTest
{
protected:
    SettingsDao &dao() { return db().settingsDao(); }
};

TEST_F(SettingsDaoTest, SaveInsertsRowOneWithColumnDefaultsForAbsentColumns)
{
    EXPECT_FALSE(run(dao().getSetting()).has_value());
    PartialSetting setting;
    setting.stationName = QStringLiteral("Raum 2");
    EXPECT_EQ(run(dao().save(setting)), 1);

    // Only the station name was given. The offset of 30 comes from the column default, and the
    // other absent columns are NULL.
    const Setting expected{.id = 1,
                           .bezeichnung = std::nullopt,
                           .searchDayOffset = 30,
                           .scanoraInterface = std::nullopt,
                           .stationName = QStringLiteral("Raum 2"),
                           .apiKey = std::nullopt,
                           .apiPort = std::nullopt};
    EXPECT_EQ(run(dao().getSetting()), expected);
}

TEST_F(SettingsDaoTest, SaveUpdatesOnlyGivenColumnsOfRowOne)
{
    PartialSetting first;
    // Zero is a given value and must not be replaced by the default of 30.
    first.searchDayOffset = 0;
    first.apiKey = QStringLiteral("secret");
    first.apiPort = 20000;
    run(dao().save(first));
    {
        RawConnection raw(m_path);
        // Sets a column that neither save gives, to show that the second save leaves it alone.
        ASSERT_EQ(raw.exec("UPDATE settings SET bezeichnung = 'label'"), SQLITE_OK);
    }

    PartialSetting second;
    second.id = 7; // every save targets row 1
    // A given nullopt clears the column, while the port, which is not given, keeps its 20000.
    second.apiKey = std::nullopt;
    second.stationName = QStringLiteral("Empfang");
    EXPECT_EQ(run(dao().save(second)), 1);

    const Setting stored = *run(dao().getSetting());
    EXPECT_EQ(stored.id, 1);
    EXPECT_EQ(stored.bezeichnung, QStringLiteral("label"));
    EXPECT_EQ(stored.searchDayOffset, 0);
    EXPECT_EQ(stored.apiKey, std::nullopt);
    EXPECT_EQ(stored.apiPort, 20000);
    EXPECT_EQ(stored.stationName, QStringLiteral("Empfang"));

    RawConnection raw(m_path);
    // A second row here would mean that the id 7 had been used.
    EXPECT_EQ(raw.integer("SELECT count(*) FROM settings"), 1);
}

} // namespace
