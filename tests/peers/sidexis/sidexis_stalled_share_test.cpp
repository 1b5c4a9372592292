/*
 * Proves that a mailbox on a share that does not answer holds up neither the event loop nor the
 * HTTP API. StalledShare hands out a BlockingIo whose calls wait at a gate; an inbox pass or a
 * submission is started with it and left hanging. While it hangs, a timer has to tick and the
 * health route has to answer. The gate is then opened, the operation runs to its end, and its
 * result is checked in the database or the inbox file.
 */
#include "foundation/log/log_service.h"
#include "foundation/platform/blocking_io.h"
#include "api/api_server_fixture.h"
#include "peers/sidexis/sidexis_inbox_service.h"
#include "peers/sidexis/sidexis_message.h"
#include "peers/sidexis/sidexis_service.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTimer>
#include <QWaitCondition>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

/// A mailbox share that stalls: every call of the BlockingIo it hands out waits at its hook
/// until the gate is opened (at most `bound`).
class StalledShare
{
public:
    explicit StalledShare(std::chrono::milliseconds bound)
        : m_state(std::make_shared<State>())
        , m_bound(bound)
    {
    }

    BlockingIo io() const
    {
        // The hook holds its own reference to the state and a copy of the bound, so it does not
        // depend on the StalledShare object still being there when a call runs.
        return BlockingIo([state = m_state, bound = m_bound](const QString &) {
            QMutexLocker lock(&state->mutex);
            // Counting comes before waiting, so a count above zero tells the test that a call has
            // reached the gate.
            ++state->stalledCalls;
            const QDeadlineTimer deadline(bound);
            // The loop is needed because a wait can end without the gate being open. Waiting
            // releases the mutex, which lets open() and stalledCalls() in meanwhile. Once the
            // deadline passes the call goes on anyway, so a failing test cannot hang for good.
            while (!state->open && !deadline.hasExpired())
                state->opened.wait(&state->mutex, deadline);
        });
    }

    int stalledCalls() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->stalledCalls;
    }

    void open()
    {
        // The flag stays set, so calls that arrive after opening pass without waiting.
        QMutexLocker lock(&m_state->mutex);
        m_state->open = true;
        m_state->opened.wakeAll();
    }

private:
    struct State
    {
        QMutex mutex;
        QWaitCondition opened;
        bool open = false;
        int stalledCalls = 0;
    };

    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_bound;
};

class SidexisStalledShareTest : public api_testing::ApiServerTest
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
        ASSERT_TRUE(QDir().mkpath(mailbox()));
    }
    void TearDown() override
    {
        // The base fixture is taken down first, while the logger is still set up.
        api_testing::ApiServerTest::TearDown();
        LogService::resetForTesting();
    }

    QString mailbox() const { return m_dir.filePath(QStringLiteral("mailbox")); }

    System sidexis() const
    {
        return System{.pkUuid = QStringLiteral("sys-SIDEXIS"), .bvs = QStringLiteral("SIDEXIS"),
                      .name = QStringLiteral("SIDEXIS"),
                      .patdatimport = QDir(mailbox()).filePath(QStringLiteral("eingang.dat")),
                      .mmoexport = QDir(mailbox()).filePath(QStringLiteral("ausgang.dat")),
                      .bvsInterface = QStringLiteral("SLIDA")};
    }

    /// One inbox pass of a service whose mailbox calls go through `io`.
    QCoro::Task<> pollWith(BlockingIo io)
    {
        // The service lives in this coroutine's frame and the pass is awaited here, so the service
        // outlasts the pass even while a mailbox call is stalled.
        SidexisInboxService service(m_patientRepository, m_systemRepository, m_mmoRepository, m_stateMachine,
                                    m_dir.filePath(QStringLiteral("images")), SidexisInboxService::Timing{},
                                    std::move(io));
        QCoro::Task<bool> pass = service.pollOnce();
        const bool ran = co_await std::move(pass);
        EXPECT_TRUE(ran);
    }

    /// One submission of a sender whose inbox calls go through `io`.
    QCoro::Task<> sendWith(BlockingIo io)
    {
        // As in pollWith(), sender and order stay in the frame until the awaited submission has
        // ended.
        SidexisService sender(m_settings, SidexisService::Clock(), std::move(io));
        Patient order;
        order.pkUuid = QStringLiteral("p1");
        order.bvs = QStringLiteral("SIDEXIS");
        order.patid = QStringLiteral("4711");
        order.lastname = QStringLiteral("Alt");
        order.firstname = QStringLiteral("Anna");
        QCoro::Task<Result<void>> sending = sender.sendPatientData(order, sidexis());
        const Result<void> sent = co_await std::move(sending);
        EXPECT_TRUE(sent.isOk());
    }
};

TEST_F(SidexisStalledShareTest, EventLoopAndApiKeepRunningWhileMailboxCallsStall)
{
    // The inbox pass finds its systems through the repository, so the row must be stored first.
    // The submission is handed the same system as an argument.
    PartialSystem system;
    system.pkUuid = sidexis().pkUuid;
    system.bvs = sidexis().bvs;
    system.name = sidexis().name;
    system.patdatimport = sidexis().patdatimport;
    system.mmoexport = sidexis().mmoexport;
    system.bvsInterface = sidexis().bvsInterface;
    run(db().systemDao().upsert(system));
    {
        QFile outbox(*sidexis().mmoexport);
        ASSERT_TRUE(outbox.open(QIODevice::WriteOnly));
        outbox.write(SidexisMessage::build('M', {QStringLiteral("Alt"), QStringLiteral("Anna"), QString(),
                                                 QStringLiteral("4711"), QString(), QString(), QString(), QString(),
                                                 QStringLiteral("bild.jpg")})
                         .value());
    }
    startServer(std::nullopt);

    struct Case
    {
        const char *name;
        /// Starts the operation with the stalling io; the task ends when the operation has.
        std::function<QCoro::Task<>(BlockingIo)> start;
        /// What the operation left once the share answered.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"inbox pass", [this](BlockingIo io) { return pollWith(std::move(io)); },
         [this] {
             EXPECT_EQ(database_testing::RawConnection(m_path).integer("SELECT count(*) FROM mmos"), 1);
         }},
        {"submission", [this](BlockingIo io) { return sendWith(std::move(io)); },
         [this] {
             QFile inbox(*sidexis().patdatimport);
             ASSERT_TRUE(inbox.open(QIODevice::ReadOnly));
             EXPECT_TRUE(inbox.readAll().contains("4711"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StalledShare share(10s);
        bool done = false;
        // The lambda captures nothing on purpose: captures belong to the closure object, while
        // parameters are kept in the coroutine frame across suspensions. An exception becomes a
        // test failure and the flag is still set, so the wait for it ends at once.
        auto operation = [](std::function<QCoro::Task<>(BlockingIo)> start, BlockingIo io,
                            bool *finished) -> QCoro::Task<> {
            try {
                co_await start(std::move(io));
            } catch (...) {
                ADD_FAILURE() << "the operation threw";
            }
            *finished = true;
        };
        QCoro::Task<> running = operation(c.start, share.io(), &done);
        // The checks below mean something only once a call is really waiting at the gate.
        ASSERT_TRUE(QTest::qWaitFor([&] { return share.stalledCalls() > 0; }, 10000));

        int ticks = 0;
        QTimer timer;
        timer.setInterval(20ms);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        // Three ticks take about 60 ms on a free event loop. If the stalled call sat on this
        // thread, the timer could not fire.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
        const std::optional<api_testing::HttpAnswer> health = get("/api/v1/health");
        ASSERT_TRUE(health.has_value());
        EXPECT_EQ(health->status, 200);
        // All of the above happened while the share still stalled the operation.
        EXPECT_FALSE(done);
        // Still one call: the operation waits for the first mailbox call to return before it makes
        // another.
        EXPECT_EQ(share.stalledCalls(), 1);

        share.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        // The flag was set by the coroutine's last statement, so this only collects the finished
        // task before the results are checked.
        QCoro::waitFor(std::move(running));
        c.check();
    }
}

} // namespace
