/*
 * Exercises the third and fourth VDDS stage processors against a scripted imaging system and a
 * real database in the test's own folder. A typical test stores an order in a chosen state, adds
 * image rows, writes a JSON scenario that shapes the imaging system's reply, runs one processor
 * and then reads the order, its image rows, the files and the log back. Stage 3 turns the image
 * list into image rows without paths; stage 4 fills those paths by moving exported files into the
 * image store. The scenario has to be written before the processor runs, since it lies in the
 * temporary folder the services share.
 */
#include "peers/vdds/vdds_stage3_processor.h"
#include "peers/vdds/vdds_stage4_processor.h"

#include "foundation/log/log_service.h"
#include "workflow/patient_state_machine.h"
#include "workflow/settings_service.h"
#include "workflow/temp_service.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/settings_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "peers/vdds/vdds_service.h"
#include "store/database/database_test.h"
#include "domain/services/stage_failure.h"
#include "support/log_text.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

using testing_support::logText;

class VddsStageProcessorsTest : public database_testing::DatabaseTest
{
protected:
    // The log and temp services are static and outlive a fixture, so both are reset before they
    // are pointed at this test's folder. The system row has to exist before any order is added,
    // because an order's BVS is a foreign key to it.
    void SetUp() override
    {
        LogService::resetForTesting();
        TempService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        ASSERT_TRUE(run(TempService::initialize(m_dir.path())).isOk());
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-fake");
        system.bvs = QStringLiteral("FAKE");
        system.name = QStringLiteral("Fake imaging");
        system.patdatimport = QStringLiteral(FAKE_BVS_PATH);
        system.mmoinfexport = QStringLiteral(FAKE_BVS_PATH);
        system.mmoexport = QStringLiteral(FAKE_BVS_PATH);
        system.bvsInterface = QStringLiteral("VDDS");
        run(db().systemDao().upsert(system));
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse order, so that neither service keeps pointing into this
        // test's folder when the next fixture starts.
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    /// An order of the fake system in `state`, read back as stored.
    Patient addOrder(PatientState state, const QString &bvs = QStringLiteral("FAKE"))
    {
        // The order is created under FAKE and changed afterwards, because the creation data
        // carries no state. The state is written through the repository and not through the state
        // machine, so a test can start from any state.
        NewPatient order{.bvs = QStringLiteral("FAKE"), .patid = QStringLiteral("4711"),
                         .lastname = QStringLiteral("Müller"), .firstname = QStringLiteral("Jürgen")};
        const QString key = run(m_patients.create(order));
        run(m_patients.updateState(key, state));
        if (bvs != order.bvs) {
            // The system has to be there first: the foreign key refuses a BVS that has no system
            // row.
            addSystem(bvs);
            run(m_patients.updateBvs(key, bvs));
        }
        return *run(m_patients.getByUuid(key));
    }

    // Returns the key of the new row, which stage 4 also uses as the file name in the image store.
    // Without a path the row counts as not yet exported.
    QString addImageRow(const Patient &order, const QString &mmoid, const QString &ext,
                        std::optional<QString> filePath = std::nullopt)
    {
        PartialMmo row;
        row.patientUuid = order.pkUuid;
        row.mmoid = mmoid;
        row.ext = ext;
        row.filePath = filePath;
        return run(m_mmos.create(row));
    }

    // Opening for writing truncates the file, so a second call in the same test replaces the
    // earlier scenario. The file is closed when the helper returns, which puts the text on disk
    // before a processor runs. The ASSERT macros need a function that returns void.
    void writeScenario(const QJsonObject &scenario) const
    {
        QFile file(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(scenario).toJson());
    }

    /// Runs the processor; the text of what it threw, or none.
    std::optional<QString> failureOf(IStageProcessor &processor, const Patient &order)
    {
        // Everything is caught because the stages throw different kinds of exceptions, seen in the
        // tests as "Bad state: ..." and "Exception: [...] ...". Comparing the described text
        // checks kind and message at once.
        try {
            run(processor.process(order));
        } catch (...) {
            return describeException(std::current_exception());
        }
        return std::nullopt;
    }

    // An order passed to a processor is a snapshot and does not follow the database, so checks on
    // state or error text need this fresh read.
    Patient reload(const Patient &order) { return *run(m_patients.getByUuid(order.pkUuid)); }
    QList<Mmo> imageRows(const Patient &order) { return run(m_mmos.getByPatient(order.pkUuid)); }
    QString imageStore() const { return QDir(m_dir.path()).filePath(QStringLiteral("images")); }

    // Members are built in the order of declaration: the repositories and services come before the
    // processors that take them as arguments. This happens before SetUp, so the initialisers can
    // rely only on what the base fixture has built, such as the database object and its folder.
    PatientRepositoryImpl m_patients{&db().patientDao()};
    MmoRepositoryImpl m_mmos{&db().mmoDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    SettingsRepositoryImpl m_settingsRepository{&db().settingsDao()};
    SettingsService m_settings{&m_settingsRepository};
    PatientStateMachine m_stateMachine{m_patients};
    VddsService m_vdds{5s, 10ms, 10ms};
    VddsStage3Processor m_stage3{m_vdds, m_systems, m_mmos, m_stateMachine, m_settings};
    VddsStage4Processor m_stage4{m_vdds, m_systems, m_mmos, m_stateMachine, imageStore()};
};

TEST_F(VddsStageProcessorsTest, ProcessorsNameTheStatesTheyTake)
{
    EXPECT_EQ(m_stage3.handledState(), PatientState::mmoinfexport);
    EXPECT_EQ(m_stage4.handledState(), PatientState::mmoinfexportReady);
}

TEST_F(VddsStageProcessorsTest, AnOrderWithoutItsSystemIsABadState)
{
    // The casts give both elements one common type, without which the list's type could not be
    // deduced.
    for (IStageProcessor *processor : {static_cast<IStageProcessor *>(&m_stage3), static_cast<IStageProcessor *>(&m_stage4)}) {
        const Patient order = addOrder(processor->handledState(), QStringLiteral("GONE"));
        // The order goes before its system, since a system that is still referenced cannot be
        // deleted. The processor then works on the copy in memory, which still names GONE.
        // Deleting both also lets the second pass add GONE again.
        run(db().patientDao().deleteByBvs(QStringLiteral("GONE")));
        run(db().systemDao().deleteByUuid(QStringLiteral("sys-GONE")));
        EXPECT_EQ(failureOf(*processor, order), QStringLiteral("Bad state: No SYSTEM record for BVS=GONE"));
    }
}

TEST_F(VddsStageProcessorsTest, ImageInformationReplacesTheOrdersImageRows)
{
    const Patient order = addOrder(PatientState::mmoinfexport);
    // This row stands for an earlier listing. It has to be gone afterwards: two listed images must
    // give two rows, not three.
    addImageRow(order, QStringLiteral("OLD"), QStringLiteral("jpg"));
    writeScenario({{"images", 2}});

    ASSERT_EQ(failureOf(m_stage3, order), std::nullopt);

    const QList<Mmo> rows = imageRows(order);
    ASSERT_EQ(rows.size(), 2);
    QStringList mmoids;
    for (const Mmo &row : rows) {
        mmoids << row.mmoid.value_or(QString());
        // Listing only announces images; a path appears once stage 4 has stored the file.
        EXPECT_FALSE(row.filePath.has_value());
        EXPECT_TRUE(row.datum.has_value()) << "the listed date is parsed";
    }
    // Sorted because the test does not depend on the order in which the rows are read.
    mmoids.sort();
    EXPECT_EQ(mmoids, (QStringList{QStringLiteral("IMG1"), QStringLiteral("IMG2")}));
    EXPECT_EQ(reload(order).state, QStringLiteral("MMOINFEXPORT_READY"));
    EXPECT_TRUE(logText().contains(QStringLiteral("MMOINFEXPORT 4711: 2 Bild(er) gefunden – Müller, Jürgen (BVS: FAKE)")));
}

TEST_F(VddsStageProcessorsTest, NoListedImagesRecordsAnErrorAndKeepsTheState)
{
    // The order starts in a state other than the one stage 3 handles, so a kept state can be told
    // from one that was set to MMOINFEXPORT.
    const Patient order = addOrder(PatientState::patdatimport);
    addImageRow(order, QStringLiteral("OLD"), QStringLiteral("jpg"));
    writeScenario({{"images", 0}});

    ASSERT_EQ(failureOf(m_stage3, order), std::nullopt);

    // The old rows go even when nothing is listed, and the empty result is reported through the
    // order's error text instead of an exception.
    EXPECT_TRUE(imageRows(order).isEmpty());
    const Patient stored = reload(order);
    EXPECT_EQ(stored.state, QStringLiteral("PATDATIMPORT"));
    EXPECT_EQ(stored.errortext, QStringLiteral("Keine Bilder im BVS gefunden."));
    EXPECT_TRUE(logText().contains(QStringLiteral("MMOINFEXPORT 4711: 0 Bild(er) gefunden")));
}

TEST_F(VddsStageProcessorsTest, FailedExchangesAreRaisedWithTheirErrorText)
{
    // One scenario serves both stages. The imaging system's own text, umlaut included, has to come
    // through unchanged, and only the code in brackets tells which stage failed.
    writeScenario({{"reply", "error"}, {"errorText", "Röntgengerät belegt"}});
    const Patient listed = addOrder(PatientState::mmoinfexport);
    EXPECT_EQ(failureOf(m_stage3, listed), QStringLiteral("Exception: [STAGE3_BVS_ERROR] Röntgengerät belegt"));
    EXPECT_EQ(reload(listed).state, QStringLiteral("MMOINFEXPORT"));

    const Patient exporting = addOrder(PatientState::mmoinfexportReady);
    // An order without image rows fails with a bad-state text instead, so the row is needed to see
    // the imaging system's error.
    addImageRow(exporting, QStringLiteral("IMG1"), QStringLiteral("png"));
    EXPECT_EQ(failureOf(m_stage4, exporting), QStringLiteral("Exception: [STAGE4_BVS_ERROR] Röntgengerät belegt"));
    EXPECT_EQ(reload(exporting).state, QStringLiteral("MMOINFEXPORT_READY"));
    EXPECT_FALSE(imageRows(exporting).first().filePath.has_value());
}

TEST_F(VddsStageProcessorsTest, ExportWithoutImageRowsIsABadState)
{
    const Patient order = addOrder(PatientState::mmoinfexportReady);
    EXPECT_EQ(failureOf(m_stage4, order),
              QStringLiteral("Bad state: MMOEXPORT gestartet ohne MMO-Einträge (Patient %1)").arg(order.pkUuid));
}

TEST_F(VddsStageProcessorsTest, ExportedImagesAreMovedIntoTheStoreUnderTheirKeys)
{
    const Patient order = addOrder(PatientState::mmoinfexportReady);
    // The two rows cover both ways to a file name: the first has its own extension, the second has
    // none and falls back to that of the exported file.
    const QString withExt = addImageRow(order, QStringLiteral("IMG1"), QStringLiteral("jpg"));
    const QString withoutExt = addImageRow(order, QStringLiteral("IMG2"), QString());
    // The store folder does not exist yet, so stage 4 has to create it.
    EXPECT_FALSE(QDir(imageStore()).exists());

    ASSERT_EQ(failureOf(m_stage4, order), std::nullopt);

    // The row's extension wins; without one the exported file's extension is used.
    const QHash<QString, QString> expected{
        {withExt, QDir(imageStore()).filePath(withExt + QStringLiteral(".jpg"))},
        {withoutExt, QDir(imageStore()).filePath(withoutExt + QStringLiteral(".png"))},
    };
    for (const Mmo &row : imageRows(order)) {
        SCOPED_TRACE(row.mmoid.value_or(QString()).toStdString());
        ASSERT_TRUE(row.filePath.has_value());
        EXPECT_EQ(*row.filePath, expected.value(row.pkUuid));
        // Loading the picture shows more than that a file exists: an empty or cut-off copy would
        // give a null image.
        EXPECT_FALSE(QImage(*row.filePath).isNull()) << "the stored copy is the exported image";
    }
    // A copy is first written under a name ending in ".part"; one left behind would make this
    // count three.
    EXPECT_EQ(QDir(imageStore()).entryList(QDir::Files).size(), 2) << "no temporary copy is left";
    const QDir exportFolder(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs-export")));
    EXPECT_TRUE(exportFolder.entryList(QDir::Files).isEmpty()) << "exported files are deleted";
    EXPECT_EQ(reload(order).state, QStringLiteral("MMOEXPORT_READY"));
}

TEST_F(VddsStageProcessorsTest, ExportSkipsStoredRowsAndMissingFilesButMovesTheOrderOn)
{
    const Patient order = addOrder(PatientState::mmoinfexportReady);
    // No such file is created. The path in the row alone marks the image as stored, so stage 4
    // does not take it again.
    const QString stored = QDir(m_dir.path()).filePath(QStringLiteral("already.png"));
    const QString done = addImageRow(order, QStringLiteral("IMG1"), QStringLiteral("png"), stored);
    const QString missing = addImageRow(order, QStringLiteral("IMG2"), QStringLiteral("png"));
    // The numbers in the reply follow the requested images from 1: MMOID2 belongs to IMG2, the
    // second row. Only its path is replaced, by one where no file exists.
    writeScenario({{"set", QJsonObject{{"MMOPATH", QJsonObject{{"MMOID2", "/nonexistent/IMG2.png"}}}}}});

    ASSERT_EQ(failureOf(m_stage4, order), std::nullopt);

    for (const Mmo &row : imageRows(order)) {
        if (row.pkUuid == done) {
            EXPECT_EQ(row.filePath, stored);
        } else {
            EXPECT_EQ(row.pkUuid, missing);
            EXPECT_FALSE(row.filePath.has_value());
        }
    }
    // The export of IMG1 must not be stored a second time under the row's key.
    EXPECT_FALSE(QFile::exists(QDir(imageStore()).filePath(done + QStringLiteral(".png"))));
    // A file that is missing is no failure: the order moves on although IMG2 still has no path.
    EXPECT_EQ(reload(order).state, QStringLiteral("MMOEXPORT_READY"));
}

TEST_F(VddsStageProcessorsTest, AnExportAfterAnInterruptedRunDeletesTheFilesItDoesNotTake)
{
    // An earlier run stored both images and ended before the order moved on.
    const Patient order = addOrder(PatientState::mmoinfexportReady);
    const QString first = QDir(imageStore()).filePath(QStringLiteral("first.png"));
    const QString second = QDir(imageStore()).filePath(QStringLiteral("second.png"));
    addImageRow(order, QStringLiteral("IMG1"), QStringLiteral("png"), first);
    addImageRow(order, QStringLiteral("IMG2"), QStringLiteral("png"), second);

    ASSERT_EQ(failureOf(m_stage4, order), std::nullopt);

    const QDir exportFolder(QDir(TempService::tempDir()).filePath(QStringLiteral("fake-bvs-export")));
    // Listing a folder that does not exist also gives an empty list, so the next check means
    // something only if the export took place.
    ASSERT_TRUE(exportFolder.exists()) << "the imaging system exported the images again";
    EXPECT_EQ(exportFolder.entryList(QDir::Files), QStringList()) << "no exported file is left behind";
    QStringList paths;
    for (const Mmo &row : imageRows(order))
        paths.append(row.filePath.value_or(QString()));
    paths.sort();
    EXPECT_EQ(paths, (QStringList{first, second})) << "the stored paths stay";
    EXPECT_EQ(reload(order).state, QStringLiteral("MMOEXPORT_READY"));
}

TEST_F(VddsStageProcessorsTest, AnExportPathThatIsNoPlainFileOutsideTheDataDirectoryIsNeitherTakenNorDeleted)
{
    // The test folder plays the data directory; exports beside the exchange file are allowed.
    VddsStage4Processor guarded{m_vdds, m_systems, m_mmos, m_stateMachine, imageStore(),
                                ForeignFile(m_dir.path(), TempService::tempDir())};
    // This file lies in the data directory but outside the temporary folder, the place from which
    // exports may be taken.
    const QString store = QDir(m_dir.path()).filePath(QStringLiteral("velmora-store.db"));
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SQLite format 3");
    }
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("outside-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        const char *name;
        QString path;
    };
    const std::vector<Case> cases = {
        {"the order store", store},
        {"a directory", folder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an order of its own, because IMG2 of the previous one already has a
        // path.
        const Patient order = addOrder(PatientState::mmoinfexportReady);
        const QString refused = addImageRow(order, QStringLiteral("IMG1"), QStringLiteral("png"));
        const QString taken = addImageRow(order, QStringLiteral("IMG2"), QStringLiteral("png"));
        // Only the first image gets the forbidden path. IMG2 keeps its usual one, so a single
        // reply holds one path to refuse and one to take.
        writeScenario({{"set", QJsonObject{{"MMOPATH", QJsonObject{{"MMOID1", c.path}}}}}});

        const std::optional<QString> failure = failureOf(guarded, order);

        // The call fails although IMG2 is stored: one refused path must neither hide behind the
        // successful image nor keep it from being taken.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, QStringLiteral("Exception: [STAGE4_BVS_ERROR] Ungültiger Exportpfad: ")
                                + QDir::toNativeSeparators(c.path));
        EXPECT_TRUE(QFileInfo::exists(c.path));
        for (const Mmo &row : imageRows(order)) {
            if (row.pkUuid == refused)
                EXPECT_FALSE(row.filePath.has_value());
            else
                EXPECT_EQ(row.pkUuid == taken && row.filePath.has_value(), true) << "the other image is taken";
        }
        // The order stays in its state, so the export can be run again for the refused image.
        EXPECT_EQ(reload(order).state, QStringLiteral("MMOINFEXPORT_READY"));
        EXPECT_TRUE(logText().contains(QStringLiteral("exported path of order ") + order.pkUuid + QStringLiteral(" refused")));
    }
    QFile storeFile(store);
    // Comparing the bytes also rules out that the file was emptied or overwritten, which a check
    // for its existence would miss.
    ASSERT_TRUE(storeFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(storeFile.readAll(), QByteArray("SQLite format 3"));
}

TEST_F(VddsStageProcessorsTest, AFailedCopyEscapesAndLeavesTheRowWithoutPath)
{
    const Patient order = addOrder(PatientState::mmoinfexportReady);
    const QString key = addImageRow(order, QStringLiteral("IMG1"), QStringLiteral("png"));
    // A folder where the copy has to go cannot be replaced by the file.
    ASSERT_TRUE(QDir().mkpath(QDir(imageStore()).filePath(key + QStringLiteral(".png/blocked"))));

    const std::optional<QString> failure = failureOf(m_stage4, order);

    ASSERT_TRUE(failure.has_value());
    // The failure comes from the last step, giving the finished ".part" copy its final name. The
    // path is written to the row only after that step, so here the row stays without one, and the
    // partial copy is removed.
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Cannot rename"))) << failure->toStdString();
    EXPECT_FALSE(imageRows(order).first().filePath.has_value());
    EXPECT_EQ(reload(order).state, QStringLiteral("MMOINFEXPORT_READY"));
    EXPECT_FALSE(QFile::exists(QDir(imageStore()).filePath(key + QStringLiteral(".png.part"))));
}

TEST_F(VddsStageProcessorsTest, AMoveThatCannotBeStoredFailsNeitherStageAndIsLogged)
{
    // Both orders have to be stored before the trigger exists, because addOrder itself updates the
    // state and would be refused.
    const Patient listed = addOrder(PatientState::mmoinfexport);
    const Patient exporting = addOrder(PatientState::mmoinfexportReady);
    addImageRow(exporting, QStringLiteral("IMG1"), QStringLiteral("png"));
    writeScenario({{"images", 1}});
    {
        // The trigger is part of the database file, so it also binds the program's own connection.
        // It fires only for updates of the state column; image rows and their paths can still be
        // written, which leaves just the move to fail.
        database_testing::RawConnection raw(m_path);
        ASSERT_EQ(raw.exec("CREATE TRIGGER refuse_moves BEFORE UPDATE OF state ON patients "
                           "BEGIN SELECT RAISE(ABORT, 'moves refused'); END"),
                  0);
    }

    // The work stands and the order keeps its state: staff fetch again, the loop exports again.
    ASSERT_EQ(failureOf(m_stage3, listed), std::nullopt);
    EXPECT_EQ(imageRows(listed).size(), 1);
    EXPECT_EQ(reload(listed).state, QStringLiteral("MMOINFEXPORT"));
    ASSERT_EQ(failureOf(m_stage4, exporting), std::nullopt);
    EXPECT_TRUE(imageRows(exporting).first().filePath.has_value());
    EXPECT_EQ(reload(exporting).state, QStringLiteral("MMOINFEXPORT_READY"));

    const QString log = logText();
    for (const Patient &order : {listed, exporting}) {
        EXPECT_TRUE(log.contains(QStringLiteral("Order ") + order.pkUuid + QStringLiteral(" keeps its state")))
            << order.pkUuid.toStdString();
    }
}

} // namespace
