/*
 * Checks that the settings repository creates the single settings row on first read, leaves an
 * existing row alone and saves just the columns it is given. A raw second connection counts the
 * rows and plants values behind the repository's back.
 */
#include "store/repositories/settings_repository_impl.h"

#include "store/database/database_test.h"

namespace {

using database_testing::DatabaseTest;
using database_testing::RawConnection;

class SettingsRepositoryImplTest : public DatabaseTest
{
protected:
    SettingsRepositoryImpl m_repository{&db().settingsDao()};
};

TEST_F(SettingsRepositoryImplTest, GetOrDefaultCreatesRowOneSearchingFromToday)
{
    const Setting expected{.id = 1,
                           .bezeichnung = std::nullopt,
                           .searchDayOffset = 0,
                           .scanoraInterface = std::nullopt,
                           .stationName = std::nullopt,
                           .apiKey = std::nullopt,
                           .apiPort = std::nullopt};
    EXPECT_EQ(run(m_repository.getOrDefault()), expected);
    RawConnection raw(m_path);
    EXPECT_EQ(raw.integer("SELECT count(*) FROM settings"), 1);
}

TEST_F(SettingsRepositoryImplTest, GetOrDefaultReturnsAnExistingRowUnchanged)
{
    run(m_repository.getOrDefault());
    {
        // The inner scope closes this connection before the repository reads again. The UPDATE
        // needs no WHERE, since the table holds one row.
        RawConnection raw(m_path);
        ASSERT_EQ(raw.exec("UPDATE settings SET search_day_offset = 5, api_port = 1234"), SQLITE_OK);
    }
    const Setting stored = run(m_repository.getOrDefault());
    EXPECT_EQ(stored.searchDayOffset, 5);
    EXPECT_EQ(stored.apiPort, 1234);
}

TEST_F(SettingsRepositoryImplTest, SaveWritesTheGivenColumns)
{
    PartialSetting setting;
    setting.id = 1;
    setting.apiKey = QStringLiteral("k");
    EXPECT_EQ(run(m_repository.save(setting)), 1);
    const Setting stored = run(m_repository.getOrDefault());
    EXPECT_EQ(stored.apiKey, QStringLiteral("k"));
    // save() inserted the row itself, without an offset. The 30 therefore differs from the 0 that
    // getOrDefault() writes when it has to create the row.
    EXPECT_EQ(stored.searchDayOffset, 30);
}

} // namespace
