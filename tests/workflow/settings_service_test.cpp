/*
 * Checks that SettingsService keeps the settings row after the first read and reads it again after
 * a save. A repository that counts its calls shows when the service really reads, and a last test
 * runs the same get and save against the real repository on a test database.
 */
#include "workflow/settings_service.h"

#include "store/database/database_test.h"
#include "store/repositories/settings_repository_impl.h"
#include "domain/repositories/i_settings_repository.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

using database_testing::DatabaseTest;

/// Counts the calls the service makes and serves a row that a test can change.
class CountingSettingsRepository : public ISettingsRepository
{
public:
    // Counts at the call itself, then hands a copy of the row to the coroutine, so later edits to
    // row do not reach a task already made.
    QCoro::Task<Setting> getOrDefault() override
    {
        ++reads;
        return serve(row);
    }
    QCoro::Task<qint64> save(PartialSetting setting) override
    {
        ++saves;
        // Merges the API key alone; other given fields are ignored. A test that saves another
        // field must extend this first.
        if (setting.apiKey.isGiven())
            row.apiKey = setting.apiKey.value();
        return rowId();
    }

    Setting row{.id = 1, .searchDayOffset = 0};
    int reads = 0;
    int saves = 0;

private:
    static QCoro::Task<Setting> serve(Setting setting) { co_return setting; }
    static QCoro::Task<qint64> rowId() { co_return 1; }
};

TEST(SettingsServiceTest, ReadsOnceAndAgainAfterEverySave)
{
    CountingSettingsRepository repository;
    SettingsService service(&repository);

    EXPECT_EQ(testing_support::runTask(service.get()), repository.row);
    // Written past the service, so there is no save that could tell it to read again. The next get
    // must still show no station name.
    repository.row.stationName = QStringLiteral("changed behind the cache");
    EXPECT_EQ(testing_support::runTask(service.get()).stationName, std::nullopt);
    EXPECT_EQ(repository.reads, 1);

    PartialSetting change;
    change.id = 1;
    change.apiKey = QStringLiteral("new key");
    testing_support::runTask(service.save(change));
    EXPECT_EQ(repository.saves, 1);

    const Setting reread = testing_support::runTask(service.get());
    // The save caused exactly one new read, which also brings in the station name changed earlier.
    EXPECT_EQ(repository.reads, 2);
    EXPECT_EQ(reread.apiKey, QStringLiteral("new key"));
    EXPECT_EQ(reread.stationName, QStringLiteral("changed behind the cache"));
}

TEST(SettingsServiceTest, EveryReadFromTheCacheReturnsTheWholeRow)
{
    CountingSettingsRepository repository;
    repository.row.apiKey = QStringLiteral("Sekret-1");
    repository.row.stationName = QStringLiteral("STATION1");
    repository.row.scanoraInterface = QStringLiteral("C:/Scanora/scanora.exe");
    SettingsService service(&repository);

    // Repeated because a cache that gave its row away on the first read would return emptied
    // fields on the second.
    for (int read = 1; read <= 3; ++read)
        EXPECT_EQ(testing_support::runTask(service.get()), repository.row) << "read " << read;
    EXPECT_EQ(repository.reads, 1);
}

class SettingsServiceOnDatabaseTest : public DatabaseTest
{
};

TEST_F(SettingsServiceOnDatabaseTest, CreatesTheDefaultRowAndSeesSavedValues)
{
    SettingsRepositoryImpl repository(&db().settingsDao());
    SettingsService service(&repository);

    // Nothing was stored before, so the row with id 1 and its defaults comes from the read itself.
    const Setting initial = run(service.get());
    EXPECT_EQ(initial.id, 1);
    EXPECT_EQ(initial.searchDayOffset, 0);
    EXPECT_EQ(initial.apiPort, std::nullopt);

    PartialSetting change;
    change.id = 1;
    change.apiPort = 20001;
    change.apiKey = QStringLiteral("abc");
    // Port and key are given and the day offset is not, so the offset must come back as it was, 0.
    run(service.save(change));
    const Setting saved = run(service.get());
    EXPECT_EQ(saved.apiPort, 20001);
    EXPECT_EQ(saved.apiKey, QStringLiteral("abc"));
    EXPECT_EQ(saved.searchDayOffset, 0);
}

} // namespace
