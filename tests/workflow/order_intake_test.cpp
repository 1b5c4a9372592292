/*
 * Runs the order intake on a test database, with fakes for the two ways of reaching an imaging
 * system. It covers submit() for new orders, send() for sending a stored order by hand and fetch()
 * for its image information. The system an order names decides the road: the Sidexis inbox, the
 * PATDATIMPORT exchange, or waiting until the staff acts. A test sets the replies of the fakes,
 * makes the call and compares the calls they received, the returned result, the stored row and the
 * new log text. Several tests break the store on purpose to see what is still kept and reported.
 */
#include "workflow/order_intake.h"

#include "foundation/log/log_service.h"
#include "workflow/order_advance.h"
#include "workflow/patient_state_machine.h"
#include "workflow/temp_service.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/system_repository_impl.h"
#include "domain/services/i_stage_processor.h"
#include "domain/services/stage_failure.h"
#include "support/fake_sidexis_patient_sender.h"
#include "support/fake_vdds_patient_import.h"
#include "support/log_text.h"

#include <variant>

using database_testing::RawConnection;
using testing_support::FakeSidexisPatientSender;
using testing_support::FakeVddsPatientImport;

namespace {

using testing_support::logText;

using Imported = Result<std::optional<VddsStage3Result>>;

/// The image-information step as the orders screen runs it: fails with `failure` when set,
/// otherwise moves the order on.
class StandInImageInformation : public IStageProcessor
{
public:
    // Keeps a reference, so the state machine has to outlive this object; the fixture declares it
    // earlier for that reason.
    explicit StandInImageInformation(PatientStateMachine &stateMachine)
        : m_stateMachine(stateMachine)
    {
    }

    // Keys of the orders passed to process(), in call order. A failing call is listed too, because
    // the key is noted before the failure is thrown.
    QStringList calls;
    // Applies to every call until it is reset; throwing does not clear it.
    std::optional<StageFailure> failure;

    PatientState handledState() const override { return PatientState::mmoinfexport; }
    QCoro::Task<> process(Patient order) override
    {
        calls.append(order.pkUuid);
        if (failure)
            throw *failure;
        // Moves the stored order through the fixture's state machine, so a test can read the new
        // state back from the database.
        co_await OrderAdvance::to(&m_stateMachine, order.pkUuid, PatientState::mmoinfexportReady,
                                  QStringLiteral("image rows recorded"));
    }

private:
    PatientStateMachine &m_stateMachine;
};

// A successful reply listing `images` images: listing(2) names IMG1 and IMG2. listing(0) is a list
// that is present but empty, which differs from the std::nullopt of a reply without an image
// count; the cases cover both.
Imported listing(int images)
{
    VddsStage3Result listed;
    for (int i = 1; i <= images; ++i)
        listed.mmos.append(VddsMmoInfo{.mmoid = QStringLiteral("IMG%1").arg(i), .ext = QStringLiteral("png")});
    return Ok(std::optional<VddsStage3Result>(listed));
}

// Aborts updates that set the state column. Inserts and updates of other columns, such as the
// error text, still go through, so a test can lose the move of an order and nothing else.
const char *const RefuseMoves =
    "CREATE TRIGGER refuse_moves BEFORE UPDATE OF state ON patients BEGIN SELECT RAISE(ABORT, 'moves refused'); END";

class OrderIntakeTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        TempService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        ASSERT_TRUE(run(TempService::initialize(m_dir.path())).isOk());
        // One system for each kind of interface text the intake tells apart: SLIDA, VDDS, none at
        // all and something else.
        addImagingSystem(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"));
        addImagingSystem(QStringLiteral("VD"), QStringLiteral("VDDS"));
        addImagingSystem(QStringLiteral("PLAIN"), std::nullopt);
        addImagingSystem(QStringLiteral("OTHER"), QStringLiteral("twain"));
    }
    void TearDown() override
    {
        TempService::resetForTesting();
        LogService::resetForTesting();
    }

    // std::nullopt stores a system without interface text. The key follows from the BVS id, so
    // each id stands for one system.
    void addImagingSystem(const QString &bvs, std::optional<QString> interface)
    {
        PartialSystem system;
        system.pkUuid = QStringLiteral("sys-") + bvs;
        system.bvs = bvs;
        system.name = bvs + QStringLiteral(" name");
        system.bvsInterface = interface;
        system.hidden = bvs == QLatin1String("OTHER"); // hidden systems still take orders
        run(db().systemDao().upsert(system));
    }

    /// Runs `sql` on the store beside the program's own connection.
    void alterStore(const char *sql)
    {
        RawConnection raw(m_path);
        ASSERT_EQ(raw.exec(sql), 0) << sql;
    }

    // Stores an order under the key `order-` plus its BVS id and returns it as read back. For an
    // id without a system, such as GONE, a system is added for the insert and deleted again, which
    // leaves an order whose system cannot be found. The key is the same each time, so an earlier
    // order of that system has to be deleted first.
    Patient storedOrder(const QString &bvs, const QString &state = QStringLiteral("PATDATIMPORT"))
    {
        const QString key = QStringLiteral("order-") + bvs;
        PartialPatient row = order(key, bvs);
        row.state = state;
        const bool known = run(m_systems.getByBvs(bvs)).has_value();
        if (!known)
            addImagingSystem(bvs, QStringLiteral("VDDS"));
        run(db().patientDao().insertPatient(row));
        if (!known) {
            // Removed behind the program's back, as a system the registry no longer lists can be.
            alterStore(QStringLiteral("DELETE FROM systems WHERE bvs = '%1'").arg(bvs).toUtf8().constData());
        }
        // The order was inserted just above, so the optional is dereferenced without a check.
        return *run(m_orders.getByUuid(key));
    }

    // Empty when the order is not in the store, so callers that need the row check it before use.
    std::optional<Patient> stored(const QString &uuid) { return run(m_orders.getByUuid(uuid)); }
    qsizetype orderCount() { return RawConnection(m_path).integer("SELECT COUNT(*) FROM patients"); }
    qsizetype imageRows(const QString &uuid) { return run(m_images.getByPatient(uuid)).size(); }

    PatientRepositoryImpl m_orders{&db().patientDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    MmoRepositoryImpl m_images{&db().mmoDao()};
    PatientStateMachine m_stateMachine{m_orders};
    FakeVddsPatientImport m_vdds;
    FakeSidexisPatientSender m_sidexis;
    StandInImageInformation m_imageInformation{m_stateMachine};
    OrderIntake m_intake{m_orders, m_systems, m_images, m_vdds, m_sidexis, m_stateMachine, m_imageInformation};
};

// The expected texts carry the code in front of the message, as toString() writes it:
// `[SIDEXIS_SEND_ERROR] Cannot open file inbox.sdx`.
const AppError SendFailed(QStringLiteral("Cannot open file inbox.sdx"), ErrorCode::SidexisSendError);
const AppError ImportTimedOut(QStringLiteral("PATDATIMPORT timeout"), ErrorCode::Stage1Timeout);

TEST_F(OrderIntakeTest, SubmissionTakesTheRoadOfItsSystemsInterface)
{
    // One submission with the replies it meets and all it should lead to. Fields a case leaves out
    // keep their defaults: both exchanges succeed, no images are listed, no calls are made.
    // Designated initialisers have to follow the order of declaration, so moving a field here can
    // stop the cases from compiling.
    struct Case
    {
        const char *description;
        const char *bvs;
        std::optional<int> makemmos{};
        // Given to the Sidexis fake as its reply; `imported` below is the same for the VDDS fake.
        // A reply that is set but not asked for does no harm, as `sends` and `imports` count the
        // calls.
        Result<void> sent = Ok();
        Imported imported = Ok(std::optional<VddsStage3Result>());
        /// Set up on the store before the submission.
        const char *storeFault = nullptr;

        // What the caller sees: a refusal, or the hand-over (a state, or the error text).
        std::optional<OrderIntake::Refusal> refusal{};
        // The loop looks at `refusal` first and ends the case there. Otherwise a value here means
        // that the hand-over succeeded, and none means that it failed with the text in `error`.
        std::optional<PatientState> handedOverTo{};
        QString error{};
        int imageCount = 0;
        // What the store and the imaging system got.
        QString storedState{};
        int imageRowsStored = 0;
        int sends = 0;
        int imports = 0;
        // True where the hand-over worked but the store refused the new state. The caller is then
        // told the new state while the row keeps the old one, so `handedOverTo` and `storedState`
        // differ.
        bool lostMoveLogged = false;
    };
    // With makemmos 1 the image list decides the state of a VDDS order: two images give two rows
    // and MMOINFEXPORT_READY, while a missing list and an empty one both give DONE. An interface
    // other than these runs the exchange without makemmos and ends in MMOINFEXPORT with no rows,
    // even when three images are listed.
    const Case cases[] = {
        {.description = "Sidexis: patient data to the inbox",
         .bvs = "SIDEXIS",
         .handedOverTo = PatientState::mmoinfexport,
         .storedState = "MMOINFEXPORT",
         .sends = 1},
        {.description = "Sidexis asking for its image list: the inbox road all the same",
         .bvs = "SIDEXIS",
         .makemmos = 1,
         .handedOverTo = PatientState::mmoinfexport,
         .storedState = "MMOINFEXPORT",
         .sends = 1},
        {.description = "Sidexis inbox cannot be written",
         .bvs = "SIDEXIS",
         .sent = Err(SendFailed),
         .error = "[SIDEXIS_SEND_ERROR] Cannot open file inbox.sdx",
         .storedState = "PATDATIMPORT",
         .sends = 1},
        {.description = "VDDS without makemmos waits for the staff",
         .bvs = "VD",
         .handedOverTo = PatientState::patdatimport,
         .storedState = "PATDATIMPORT"},
        {.description = "VDDS with makemmos 0 waits for the staff",
         .bvs = "VD",
         .makemmos = 0,
         .handedOverTo = PatientState::patdatimport,
         .storedState = "PATDATIMPORT"},
        {.description = "system without interface text counts as VDDS",
         .bvs = "PLAIN",
         .handedOverTo = PatientState::patdatimport,
         .storedState = "PATDATIMPORT"},
        {.description = "VDDS with makemmos 1 listing two images",
         .bvs = "VD",
         .makemmos = 1,
         .imported = listing(2),
         .handedOverTo = PatientState::mmoinfexportReady,
         .imageCount = 2,
         .storedState = "MMOINFEXPORT_READY",
         .imageRowsStored = 2,
         .imports = 1},
        {.description = "VDDS with makemmos 1 and no image count",
         .bvs = "VD",
         .makemmos = 1,
         .handedOverTo = PatientState::done,
         .storedState = "DONE",
         .imports = 1},
        {.description = "VDDS with makemmos 1 and a count that lists nothing",
         .bvs = "VD",
         .makemmos = 1,
         .imported = listing(0),
         .handedOverTo = PatientState::done,
         .storedState = "DONE",
         .imports = 1},
        {.description = "VDDS exchange fails",
         .bvs = "VD",
         .makemmos = 1,
         .imported = Err(ImportTimedOut),
         .error = "[STAGE1_TIMEOUT] PATDATIMPORT timeout",
         .storedState = "PATDATIMPORT",
         .imports = 1},
        {.description = "another interface always runs PATDATIMPORT and records no images",
         .bvs = "OTHER",
         .imported = listing(3),
         .handedOverTo = PatientState::mmoinfexport,
         .storedState = "MMOINFEXPORT",
         .imports = 1},
        {.description = "another interface whose exchange fails",
         .bvs = "OTHER",
         .imported = Err(ImportTimedOut),
         .error = "[STAGE1_TIMEOUT] PATDATIMPORT timeout",
         .storedState = "PATDATIMPORT",
         .imports = 1},
        {.description = "unknown system: nothing stored", .bvs = "NOPE", .refusal = OrderIntake::Refusal::UnknownSystem},
        {.description = "order gone before it is read back",
         .bvs = "SIDEXIS",
         .storeFault = "CREATE TRIGGER vanish AFTER INSERT ON patients BEGIN DELETE FROM patients; END",
         .refusal = OrderIntake::Refusal::NotReadBack},
        {.description = "store refuses the order",
         .bvs = "SIDEXIS",
         .storeFault = "CREATE TRIGGER refuse BEFORE INSERT ON patients BEGIN SELECT RAISE(ABORT, 'disk full'); END",
         .refusal = OrderIntake::Refusal::StoreFailed},
        {.description = "Sidexis: the move after the hand-over is not stored",
         .bvs = "SIDEXIS",
         .storeFault = RefuseMoves,
         .handedOverTo = PatientState::mmoinfexport,
         .storedState = "PATDATIMPORT",
         .sends = 1,
         .lostMoveLogged = true},
        {.description = "VDDS images listed: the move is not stored, the rows are",
         .bvs = "VD",
         .makemmos = 1,
         .imported = listing(2),
         .storeFault = RefuseMoves,
         .handedOverTo = PatientState::mmoinfexportReady,
         .imageCount = 2,
         .storedState = "PATDATIMPORT",
         .imageRowsStored = 2,
         .imports = 1,
         .lostMoveLogged = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Triggers belong to the database and would act on the next case as well, so they are
        // dropped along with the orders. IF EXISTS is needed because a case sets one of them at
        // most.
        RawConnection(m_path).exec("DELETE FROM patients; DROP TRIGGER IF EXISTS vanish; DROP TRIGGER IF EXISTS "
                                   "refuse; DROP TRIGGER IF EXISTS refuse_moves;");
        if (c.storeFault)
            alterStore(c.storeFault);
        // The fakes are shared by all cases, so their recorded calls are cleared and their replies
        // set anew each time.
        m_sidexis.calls.clear();
        m_sidexis.reply = c.sent;
        m_vdds.calls.clear();
        m_vdds.reply = c.imported;
        // The log runs on through all cases; only the text added after this point is judged.
        const qsizetype logBefore = logText().size();

        const NewPatient order{.bvs = QString::fromLatin1(c.bvs), .patid = QStringLiteral("4711"),
                               .lastname = QStringLiteral("Müller"), .firstname = QStringLiteral("Jürgen"),
                               .makemmos = c.makemmos};
        const OrderIntake::Submission submission = run(m_intake.submit(order));

        EXPECT_EQ(m_sidexis.calls.size(), c.sends);
        EXPECT_EQ(m_vdds.calls.size(), c.imports);
        const QString log = logText().mid(logBefore);
        if (c.refusal) {
            ASSERT_TRUE(std::holds_alternative<OrderIntake::Refusal>(submission));
            EXPECT_EQ(std::get<OrderIntake::Refusal>(submission), *c.refusal);
            // The other two refusals leave no order behind. A refused insert is recognised by its
            // log entry, which names the system.
            if (*c.refusal != OrderIntake::Refusal::StoreFailed)
                EXPECT_EQ(orderCount(), 0);
            else
                EXPECT_TRUE(log.contains(QStringLiteral("Order submission for BVS SIDEXIS failed"))) << log.toStdString();
            // A refusal carries no order key, so the checks below have nothing to look up.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<OrderIntake::Stored>(submission));
        const OrderIntake::Stored &taken = std::get<OrderIntake::Stored>(submission);
        const std::optional<Patient> row = stored(taken.uuid);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->state, c.storedState);
        EXPECT_EQ(imageRows(taken.uuid), c.imageRowsStored);
        // The number of calls was compared above. This loop and the next check that each call got
        // the stored order and its own system, and do nothing on roads without a call.
        for (const auto &call : m_vdds.calls) {
            EXPECT_EQ(call.order.pkUuid, taken.uuid);
            EXPECT_EQ(call.system.bvs, order.bvs);
            EXPECT_EQ(call.exchangeDir, TempService::tempDir());
        }
        for (const auto &call : m_sidexis.calls) {
            EXPECT_EQ(call.order.pkUuid, taken.uuid);
            EXPECT_EQ(call.system.bvs, order.bvs);
        }
        if (c.handedOverTo) {
            ASSERT_TRUE(taken.handOver.isOk()) << taken.handOver.error().toString().toStdString();
            EXPECT_EQ(taken.handOver.value().state, *c.handedOverTo);
            EXPECT_EQ(taken.handOver.value().imageCount, c.imageCount);
            // An absent error text and an empty one both count as no error.
            EXPECT_EQ(row->errortext.value_or(QString()), QString());
        } else {
            ASSERT_TRUE(taken.handOver.isErr());
            EXPECT_EQ(taken.handOver.error().toString(), c.error);
            // The row must hold the same text the caller receives, code included.
            EXPECT_EQ(row->errortext, c.error);
        }
        // Compares both ways: the line has to be there when a move was lost and must be missing in
        // the other cases.
        EXPECT_EQ(log.contains(QStringLiteral("Order ") + taken.uuid + QStringLiteral(" keeps its state")),
                  c.lostMoveLogged)
            << log.toStdString();
    }
}

TEST_F(OrderIntakeTest, ImageListOfASubmissionBecomesRowsInReplyOrderAndIsLogged)
{
    m_vdds.reply = listing(2);
    const NewPatient order{.bvs = QStringLiteral("VD"), .patid = QStringLiteral("4711"),
                           .lastname = QStringLiteral("Müller"), .firstname = QStringLiteral("Jürgen"), .makemmos = 1};
    const OrderIntake::Submission submission = run(m_intake.submit(order));
    ASSERT_TRUE(std::holds_alternative<OrderIntake::Stored>(submission));
    const QString uuid = std::get<OrderIntake::Stored>(submission).uuid;
    const QList<Mmo> rows = run(m_images.getByPatient(uuid));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).mmoid, QStringLiteral("IMG1"));
    EXPECT_EQ(rows.at(1).mmoid, QStringLiteral("IMG2"));
    // The reply names the images but brings no files, so the rows start without a path.
    EXPECT_FALSE(rows.at(0).filePath.has_value());
    EXPECT_TRUE(logText().contains(QStringLiteral("MMOINFEXPORT 4711: 2 Bild(er) gefunden – Müller, Jürgen (BVS: VD)")));

    // The second submission gets a reply without an image count, which leads to the log line for
    // no images instead of the count.
    m_vdds.reply = Ok(std::optional<VddsStage3Result>());
    const NewPatient empty{.bvs = QStringLiteral("VD"), .patid = QStringLiteral("4712"),
                           .lastname = QStringLiteral("Huber"), .firstname = QStringLiteral("Anna"), .makemmos = 1};
    run(m_intake.submit(empty));
    EXPECT_TRUE(logText().contains(QStringLiteral("makemmos: keine Bilder gefunden – Huber, Anna (BVS: VD)")));
}

TEST_F(OrderIntakeTest, SendingByHandTakesTheSameRoadsAndRecordsEveryFailure)
{
    // Differs from the submission's table in that the order is already stored, in `state`, and
    // that there is neither a refusal nor a makemmos value to set.
    struct Case
    {
        const char *description;
        const char *bvs;
        const char *state = "PATDATIMPORT";
        Result<void> sent = Ok();
        Imported imported = Ok(std::optional<VddsStage3Result>());
        const char *storeFault = nullptr;

        // Empty means that the sending must succeed and leave no error text in the row.
        QString error{};
        QString storedState{};
        int sends = 0;
        int imports = 0;
        bool lostMoveLogged = false;
    };
    // Two results differ from those of a submission: a Sidexis order keeps its state instead of
    // moving on, and a VDDS order stops at MMOINFEXPORT although its reply lists two images.
    const Case cases[] = {
        {.description = "Sidexis: the order keeps its state", .bvs = "SIDEXIS", .storedState = "PATDATIMPORT", .sends = 1},
        {.description = "Sidexis inbox cannot be written",
         .bvs = "SIDEXIS",
         .sent = Err(SendFailed),
         .error = "[SIDEXIS_SEND_ERROR] Cannot open file inbox.sdx",
         .storedState = "PATDATIMPORT",
         .sends = 1},
        {.description = "VDDS: PATDATIMPORT whatever makemmos says, then the image information waits",
         .bvs = "VD",
         .imported = listing(2),
         .storedState = "MMOINFEXPORT",
         .imports = 1},
        {.description = "VDDS sent again from MMOINFEXPORT",
         .bvs = "VD",
         .state = "MMOINFEXPORT",
         .storedState = "MMOINFEXPORT",
         .imports = 1},
        {.description = "another interface goes the VDDS road", .bvs = "OTHER", .storedState = "MMOINFEXPORT", .imports = 1},
        {.description = "VDDS exchange fails",
         .bvs = "VD",
         .imported = Err(ImportTimedOut),
         .error = "[STAGE1_TIMEOUT] PATDATIMPORT timeout",
         .storedState = "PATDATIMPORT",
         .imports = 1},
        {.description = "BVS id without a system",
         .bvs = "GONE",
         .error = "BVS GONE nicht konfiguriert",
         .storedState = "PATDATIMPORT"},
        {.description = "VDDS: the move after the hand-over is not stored",
         .bvs = "VD",
         .storeFault = RefuseMoves,
         .storedState = "PATDATIMPORT",
         .imports = 1,
         .lostMoveLogged = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // storedOrder() uses the same key for each order of a system, and several cases share a
        // system, so the previous row has to go first.
        RawConnection(m_path).exec("DELETE FROM patients; DROP TRIGGER IF EXISTS refuse_moves;");
        const Patient order = storedOrder(QString::fromLatin1(c.bvs), QString::fromLatin1(c.state));
        // The fault is set after the order is stored, so it is the sending that meets it and not
        // the set-up.
        if (c.storeFault)
            alterStore(c.storeFault);
        m_sidexis.calls.clear();
        m_sidexis.reply = c.sent;
        m_vdds.calls.clear();
        m_vdds.reply = c.imported;
        const qsizetype logBefore = logText().size();

        // The order is passed as it was read before the call; what has changed is read from the
        // store again below.
        const Result<void> sent = run(m_intake.send(order));

        EXPECT_EQ(m_sidexis.calls.size(), c.sends);
        EXPECT_EQ(m_vdds.calls.size(), c.imports);
        const std::optional<Patient> row = stored(order.pkUuid);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->state, c.storedState);
        // The orders screen sends; it never records the images a PATDATIMPORT reply lists.
        EXPECT_EQ(imageRows(order.pkUuid), 0);
        // In both branches the returned result and the stored error text have to agree.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(sent.isOk()) << sent.error().toString().toStdString();
            EXPECT_EQ(row->errortext.value_or(QString()), QString());
        } else {
            ASSERT_TRUE(sent.isErr());
            EXPECT_EQ(sent.error().toString(), c.error);
            EXPECT_EQ(row->errortext, c.error);
        }
        const QString log = logText().mid(logBefore);
        EXPECT_EQ(log.contains(QStringLiteral("Order ") + order.pkUuid + QStringLiteral(" keeps its state")),
                  c.lostMoveLogged)
            << log.toStdString();
    }
}

TEST_F(OrderIntakeTest, SendingWhenTheStoreFailsRecordsAndLogsTheFailure)
{
    const Patient order = storedOrder(QStringLiteral("VD"));
    // Takes away the table of the systems while the orders stay writable, so looking up the system
    // fails but the failure can still be recorded on the order.
    alterStore("ALTER TABLE systems RENAME TO systems_gone");

    const Result<void> sent = run(m_intake.send(order));

    ASSERT_TRUE(sent.isErr());
    // The failure comes before the exchange, so the imaging system has not been contacted.
    EXPECT_TRUE(m_vdds.calls.isEmpty());
    EXPECT_EQ(stored(order.pkUuid)->errortext, sent.error().toString());
    EXPECT_TRUE(logText().contains(QStringLiteral("Sending order ") + order.pkUuid + QStringLiteral(" failed")));
}

TEST_F(OrderIntakeTest, FetchingRecordsTheProcessorsFailureText)
{
    const Patient order = storedOrder(QStringLiteral("VD"), QStringLiteral("MMOINFEXPORT"));
    // Stays in force until the reset below, so the first fetch fails and the second gets through.
    m_imageInformation.failure = StageFailure::badState(QStringLiteral("No SYSTEM record for BVS=VD"));

    const Result<void> failed = run(m_intake.fetch(order));
    ASSERT_TRUE(failed.isErr());
    // This text has the prefix `Bad state: ` and no code in brackets, unlike the errors of the two
    // exchanges.
    EXPECT_EQ(failed.error().toString(), QStringLiteral("Bad state: No SYSTEM record for BVS=VD"));
    EXPECT_EQ(stored(order.pkUuid)->errortext, QStringLiteral("Bad state: No SYSTEM record for BVS=VD"));
    // A failed fetch records its text and leaves the state alone, so the order can be fetched
    // again.
    EXPECT_EQ(stored(order.pkUuid)->state, QStringLiteral("MMOINFEXPORT"));

    m_imageInformation.failure.reset();
    const Result<void> fetched = run(m_intake.fetch(order));
    EXPECT_TRUE(fetched.isOk());
    // Both attempts reached the processor, the failed one included.
    EXPECT_EQ(m_imageInformation.calls, QStringList({order.pkUuid, order.pkUuid}));
    EXPECT_EQ(stored(order.pkUuid)->state, QStringLiteral("MMOINFEXPORT_READY"));
    // The failure text stored by the first attempt has to be cleared once the fetch succeeds.
    EXPECT_EQ(stored(order.pkUuid)->errortext.value_or(QString()), QString());
}

} // namespace
