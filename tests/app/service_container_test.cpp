/*
 * Checks that the container hands out one shared instance of each entry and that creating services
 * does not yet touch the disk. The database file appears with the first statement, and destroying
 * the container closes the connection again.
 */
#include "app/service_container.h"

#include "core/services/patient_state_machine.h"
#include "core/services/settings_service.h"
#include "data/database/app_database.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

TEST(ServiceContainerTest, EntriesAreCreatedOnceAndShared)
{
    QTemporaryDir dataDir;
    ServiceContainer container{DataLayout(dataDir.path())};

    // The addresses are compared, so an accessor that built a new object on each call would fail.
    EXPECT_EQ(&container.database(), &container.database());
    EXPECT_EQ(&container.patientRepository(), &container.patientRepository());
    EXPECT_EQ(&container.settingsService(), &container.settingsService());
    EXPECT_EQ(&container.stateMachine(), &container.stateMachine());
    EXPECT_EQ(&container.systemRepository(), &container.systemRepository());
    EXPECT_EQ(&container.mmoRepository(), &container.mmoRepository());
}

TEST(ServiceContainerTest, TheStoreOpensAtTheFirstStatementNotAtCreation)
{
    QTemporaryDir dataDir;
    const DataLayout layout(dataDir.path() + QStringLiteral("/Velmora"));
    {
        // The inner block ends the container's life before the last check, which needs the
        // connection closed.
        ServiceContainer container{layout};
        container.stateMachine();
        container.settingsService();
        EXPECT_FALSE(QFile::exists(layout.databaseFile()));

        // Reading the settings of an empty store still yields the row with id 1.
        const Setting setting = runTask(container.settingsService().get());
        EXPECT_EQ(setting.id, 1);
        EXPECT_TRUE(QFile::exists(layout.databaseFile()));
    }
    // Tearing down closed the connection: the write-ahead log was folded back and removed.
    EXPECT_FALSE(QFile::exists(layout.databaseFile() + QStringLiteral("-wal")));
}

} // namespace
