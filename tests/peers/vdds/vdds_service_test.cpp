#include "peers/vdds/vdds_service.h"

#include "peers/vdds/exchange_programs.h"

#include "foundation/log/log_service.h"
#include "foundation/utils/ini_parser.h"
#include "foundation/utils/vdds_date_utils.h"
#include "support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

// Selects the service call to make in errorWith; the texts, codes and limits that differ between
// the exchanges stand in KindInfo.
enum class Kind { Patdatimport, Mmoinfexport, Mmoexport };

// Lets one test body cover the three exchanges: expected file names, messages and codes are built
// from these values instead of being written out per exchange.
struct KindInfo
{
    Kind kind;
    QString name;
    // The exchange file is named prefix + cleaned patid + ".INI". For PATDATIMPORT the prefix
    // differs from the name: patid 4711 gives PATIENT4711.INI, while the messages say
    // PATDATIMPORT.
    QString filePrefix;
    // The section of the request that holds the ERRORLEVEL, ERRORTEXT and READY keys, through
    // which the system answers.
    QString section;
    // How often the program is started when it keeps exiting with a non-zero code: once for
    // PATDATIMPORT, three times for the two exports.
    int maxRuns;
    // Expected when the program exited non-zero on its last run and no answer came before the
    // deadline.
    ErrorCode processError;
    // Expected when the answer carries an ERRORLEVEL other than 0, even if READY=1 stands beside
    // it or the program also exited non-zero.
    ErrorCode bvsError;
    // Expected when the program did not fail but READY=1 never came, which includes a program that
    // outlasts the wait and an exchange file that stays deleted or locked.
    ErrorCode timeout;
};

const QList<KindInfo> &allKinds()
{
    // Built on first use and shared by all tests; the row order is also the order in which the
    // loops run the exchanges.
    static const QList<KindInfo> kinds{
        {Kind::Patdatimport, QStringLiteral("PATDATIMPORT"), QStringLiteral("PATIENT"), QStringLiteral("PATIENT"), 1,
         ErrorCode::Stage1ProcessError, ErrorCode::Stage1BvsError, ErrorCode::Stage1Timeout},
        {Kind::Mmoinfexport, QStringLiteral("MMOINFEXPORT"), QStringLiteral("MMOINFEXPORT"), QStringLiteral("PATID"), 3,
         ErrorCode::Stage3ProcessError, ErrorCode::Stage3BvsError, ErrorCode::Stage3Timeout},
        {Kind::Mmoexport, QStringLiteral("MMOEXPORT"), QStringLiteral("MMOEXPORT"), QStringLiteral("MMOIDS"), 3,
         ErrorCode::Stage4ProcessError, ErrorCode::Stage4BvsError, ErrorCode::Stage4Timeout},
    };
    return kinds;
}

// Gives a valid order whose texts fit in Latin-1, so a test changes only the field it is about.
// Fields left unset, such as date, makemmos, doctor and sex, exercise the defaults: makemmos is
// then written as 0 and the other three keys are left out of the PATIENT request.
Patient makeOrder()
{
    Patient order;
    order.pkUuid = QStringLiteral("6f1c3a2e-0000-4000-8000-000000000001");
    order.state = QStringLiteral("PATDATIMPORT");
    order.bvs = QStringLiteral("XRAY1");
    order.patid = QStringLiteral("4711");
    order.lastname = QStringLiteral("M\u00fcller");
    order.firstname = QStringLiteral("J\u00fcrgen");
    order.birthday = QDateTime(QDate(1970, 3, 9), QTime(0, 0));
    return order;
}

// Without an identifier the row is still a valid image: its pkUuid becomes "row-none" and mmoid
// stays unset, which the export request writes as an empty MMOID entry.
Mmo makeMmo(std::optional<QString> mmoid)
{
    Mmo mmo;
    mmo.pkUuid = QStringLiteral("row-") + mmoid.value_or(QStringLiteral("none"));
    mmo.patientUuid = makeOrder().pkUuid;
    // Moved only after pkUuid has been built from it; the other way round value_or would read a
    // moved-from string.
    mmo.mmoid = std::move(mmoid);
    return mmo;
}

// Tells whether a process has stopped running, which is not the same as its pid being free: a
// finished child keeps its pid until its parent collects it.
bool processGone(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only checks that the pid exists. Only ESRCH means it does not;
    // another error, such as a missing permission, still means that there is a process.
    if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH)
        return true;
    // A finished process that nobody has reaped yet no longer runs.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The state letter follows the program name, which stands in parentheses and may itself
        // contain spaces or ")", so the search runs from the end. In "123 (fake) Z 1" the last ")"
        // is at index 9 and the state at index 11, which must lie within the text.
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.size() > close + 2 && text.at(close + 2) == 'Z';
    }
    // Without a readable /proc entry the process counts as running. If it ended between the two
    // checks, the next call finds ESRCH, so callers that poll get the right answer a moment later.
    return false;
#else
    Q_UNUSED(pid);
    // Without a Unix process table each pid counts as gone, so waitUntilAllEnded returns at once
    // there and TearDown finds nothing to stop.
    return true;
#endif
}

class VddsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp, here or inside useFreshExchangeDir, makes GoogleTest skip the
        // test body, so no test runs without an exchange folder.
        ASSERT_TRUE(m_root.isValid());
        useFreshExchangeDir();
    }

    // Every program the fake started, helpers included, must have ended.
    void TearDown() override
    {
        // Waits first, for up to 10 s, because a late-answering helper or a program that was given
        // up on may rightly still be running when the test body returns. What remains after that
        // is killed and reported, before m_root is destroyed and its folders are removed.
        const bool allEnded = waitUntilAllEnded();
        for (const qint64 pid : runningPrograms()) {
#ifdef Q_OS_UNIX
            ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
            ADD_FAILURE() << "fake-bvs process " << pid << " still running";
        }
        EXPECT_TRUE(allEnded);
    }

    // Each case of a table gets an exchange folder of its own, so nothing a previous case's
    // programs left behind can be counted for the next.
    void useFreshExchangeDir()
    {
        // The number comes from the folders made so far, so names do not repeat within a test:
        // SetUp makes exchange-1, the first call in a test body makes exchange-2.
        const QString name = QStringLiteral("exchange-%1").arg(m_dirs.size() + 1);
        ASSERT_TRUE(QDir(m_root.path()).mkdir(name));
        m_dir = QDir(m_root.path()).filePath(name);
        m_dirs.append(m_dir);
    }

    // The fake programs, helpers included, of every folder used so far that still run.
    QList<qint64> runningPrograms() const
    {
        QList<qint64> pids;
        for (const QString &dir : m_dirs) {
            // Start and end events of one process carry the same pid, hence the check for
            // duplicates before the pid is added.
            for (const QJsonObject &event : eventsIn(dir)) {
                const qint64 pid = event.value(QStringLiteral("pid")).toInteger();
                if (!pids.contains(pid) && !processGone(pid))
                    pids.append(pid);
            }
        }
        return pids;
    }

    bool waitUntilAllEnded() const
    {
        // qWaitFor keeps the event loop running between checks, so timers and process signals of a
        // service that is still alive are handled during the wait. The result is false if
        // something still runs after 10 s.
        return QTest::qWaitFor([this] { return runningPrograms().isEmpty(); }, 10000);
    }

    /// A service whose programs may take their time to start and run (a process start under
    /// Wine on a busy machine takes seconds); the tests of a hanging program set the wait.
    static VddsService service(std::chrono::milliseconds deadline = 5s, std::chrono::milliseconds restartDelay = 50ms,
                               std::chrono::milliseconds stillRunningNotice = 30s)
    {
        // The last argument never drops below 60 s, however short the reply deadline is:
        // service(150ms) gives the system 150 ms to answer but does not cut off a slow program
        // start. Tests about a program that hangs build VddsService directly and leave this
        // argument at its default.
        return VddsService(deadline, 10ms, restartDelay, stillRunningNotice, VddsService::DefaultMaxImagesPerReply,
                           std::max<std::chrono::milliseconds>(deadline, 60s));
    }

    static System fakeSystem()
    {
        System system;
        system.pkUuid = QStringLiteral("sys-1");
        system.bvs = QStringLiteral("XRAY1");
        system.name = QStringLiteral("Fake imaging system");
        system.patdatimport = QStringLiteral(FAKE_BVS_PATH);
        system.mmoinfexport = QStringLiteral(FAKE_BVS_PATH);
        system.mmoexport = QStringLiteral(FAKE_BVS_PATH);
        return system;
    }

    void writeScenario(const QJsonObject &scenario) const
    {
        QFile file(QDir(m_dir).filePath(QStringLiteral("fake-bvs.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(scenario).toJson());
    }

    QList<QJsonObject> events() const
    {
        return eventsIn(m_dir);
    }

    // The run log as text, for a failure message.
    QByteArray runLog() const
    {
        // Falls back to a fixed text, so a failure message shows the difference between a log that
        // is missing and one that is empty.
        QFile log(QDir(m_dir).filePath(QStringLiteral("fake-bvs-runs.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("(no run log)");
    }

    static QList<QJsonObject> eventsIn(const QString &dir)
    {
        QList<QJsonObject> result;
        QFile log(QDir(dir).filePath(QStringLiteral("fake-bvs-runs.log")));
        // No log means that no program has started yet, so the result is an empty list and not a
        // failure; several tests rely on this to show that nothing was started.
        if (!log.open(QIODevice::ReadOnly))
            return result;
        // The log holds one JSON object per line, and the trailing newline yields an empty last
        // piece, which is skipped.
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (!line.isEmpty())
                result.append(QJsonDocument::fromJson(line).object());
        }
        return result;
    }

    // Counts program starts, one entry per run, in the order in which they were logged. Restarts
    // within one exchange and later exchanges in the same folder all add to it.
    QList<QJsonObject> starts() const
    {
        QList<QJsonObject> result;
        for (const QJsonObject &event : events()) {
            if (event.value(QStringLiteral("event")).toString() == QLatin1String("start"))
                result.append(event);
        }
        return result;
    }

    // The exchange file as the program found it at the start of run `run`.
    IniDocument received(int run) const
    {
        // Runs are numbered from 1 across the whole folder, so a second exchange in the same
        // folder is found under 2 when the first needed one run.
        QFile file(QDir(m_dir).filePath(QStringLiteral("fake-bvs-received-%1.ini").arg(run)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Decoded as Latin-1, the encoding the service must write. A request written as UTF-8
        // would show each umlaut as two characters and fail the name checks.
        return IniParser::parse(QString::fromLatin1(file.readAll()));
    }

    QStringList exchangeFiles() const
    {
        return QDir(m_dir).entryList({QStringLiteral("*.INI")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    }

    // Only the last of `runs` program starts leaves a helper that answers late, so no
    // answer can arrive after the exchange has ended and deleted its file.
    static QJsonObject lastRunAnswersLate(QJsonObject scenario, int runs, QJsonObject lateAnswer)
    {
        // The helper answers 50 ms after the run, so a caller needs a reply deadline well above
        // that.
        lateAnswer.insert("replyDelayMs", 50);
        QJsonArray perRun;
        // Earlier runs get an empty entry and so follow the shared settings. For three runs the
        // list is {}, {}, lateAnswer; for one run it holds lateAnswer alone.
        for (int run = 1; run < runs; ++run)
            perRun.append(QJsonObject{});
        perRun.append(lateAnswer);
        // This key is a marker for the test table, which uses it to decide whether to call this
        // function; it is taken out before the scenario is written.
        scenario.remove("lateErrorOnLastRun");
        scenario.insert("runs", perRun);
        return scenario;
    }

    // Runs one exchange of the given kind and returns its error, if any.
    std::optional<AppError> errorOf(Kind kind, VddsService vdds, Patient order = makeOrder(),
                                    QList<Mmo> mmos = {makeMmo(QStringLiteral("IMG1"))}) const
    {
        // Taking the service by value lets callers pass a temporary such as service(5s, 10ms). It
        // ends with the call, so a test that needs its signals or its running programs afterwards
        // uses errorWith.
        return errorWith(kind, vdds, std::move(order), std::move(mmos));
    }

    // As errorOf, with a service that lives on after the exchange.
    std::optional<AppError> errorWith(Kind kind, VddsService &vdds, Patient order = makeOrder(),
                                      QList<Mmo> mmos = {makeMmo(QStringLiteral("IMG1"))},
                                      System system = fakeSystem()) const
    {
        // The three calls return different result types; only the error is of interest here, so
        // each is reduced to an optional. MMOINFEXPORT runs with offset 0, and mmos is used by
        // MMOEXPORT alone.
        switch (kind) {
        case Kind::Patdatimport: {
            const auto result = runTask(vdds.runPatdatimport(order, system, m_dir));
            return result.isErr() ? std::optional<AppError>(result.error()) : std::nullopt;
        }
        case Kind::Mmoinfexport: {
            const auto result = runTask(vdds.runMmoinfexport(order, 0, system, m_dir));
            return result.isErr() ? std::optional<AppError>(result.error()) : std::nullopt;
        }
        case Kind::Mmoexport: {
            const auto result = runTask(vdds.runMmoexport(mmos, order, system, m_dir));
            return result.isErr() ? std::optional<AppError>(result.error()) : std::nullopt;
        }
        }
        return std::nullopt;
    }

    // Removes itself with everything in it when the fixture is destroyed, which happens after
    // TearDown has dealt with the programs that write there.
    QTemporaryDir m_root;
    QString m_dir;
    // Keeps the earlier folders too, because a program started for a previous case may still be
    // running when a later one begins.
    QStringList m_dirs;
};

// --- Request files -------------------------------------------------------------------

TEST_F(VddsServiceTest, PatdatimportWritesTheKeysInOrderAndPassesTheFileAsOnlyArgument)
{
    // These keys are present in each PATIENT request, in this order. The optional ones follow
    // after READY as DOCTOR, SEX, DATE, whichever of them apply.
    const QStringList base{"PVS", "BVS", "PATID", "LASTNAME", "FIRSTNAME", "BIRTHDAY", "INFO", "MAKEMMOS",
                           "ERRORLEVEL", "ERRORTEXT", "READY"};
    struct Case
    {
        const char *label;
        std::function<void(Patient &)> change;
        QStringList extraKeys;
        QString makemmos;
        QString birthday;
    };
    // DATE depends on two fields: it is written only when makemmos is 1 and the order has a date.
    // With makemmos 2 the same date is dropped. A missing birthday, in contrast, leaves its key in
    // place with an empty value.
    const QList<Case> cases{
        {"makemmos 1 with date, doctor and sex",
         [](Patient &p) {
             p.makemmos = 1;
             p.date = QDateTime(QDate(2024, 5, 17), QTime(14, 30));
             p.doctor = QStringLiteral("Dr. Weber");
             p.sex = QStringLiteral("W");
         },
         {"DOCTOR", "SEX", "DATE"}, "1", "19700309"},
        {"makemmos 2 with date writes no DATE",
         [](Patient &p) {
             p.makemmos = 2;
             p.date = QDateTime(QDate(2024, 5, 17), QTime(0, 0));
         },
         {}, "2", "19700309"},
        {"makemmos 1 without date", [](Patient &p) { p.makemmos = 1; }, {}, "1", "19700309"},
        {"no makemmos, no birthday", [](Patient &p) { p.birthday.reset(); }, {}, "0", ""},
        {"doctor only", [](Patient &p) { p.doctor = QStringLiteral("Dr. Weber"); }, {"DOCTOR"}, "0", "19700309"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        useFreshExchangeDir();
        Patient order = makeOrder();
        c.change(order);
        const auto result = runTask(service().runPatdatimport(order, fakeSystem(), m_dir));
        ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();

        const QList<QJsonObject> runs = starts();
        ASSERT_EQ(runs.size(), 1);
        const QString expectedFile = QDir::toNativeSeparators(QDir(m_dir).filePath(QStringLiteral("PATIENT4711.INI")));
        EXPECT_EQ(runs.first().value(QStringLiteral("args")).toArray(), QJsonArray{expectedFile});

        const IniDocument request = received(1);
        EXPECT_EQ(request.sectionNames(), QStringList{"PATIENT"});
        QStringList keys;
        for (const auto &entry : request.entries(QStringLiteral("PATIENT")))
            keys.append(entry.first);
        // Compares the whole list, so a missing key, an extra key and a wrong order all fail.
        EXPECT_EQ(keys, base + c.extraKeys);
        // A missing key gives "<missing>", which keeps it apart from a key with an empty value
        // such as ERRORTEXT.
        const auto value = [&request](const char *key) {
            return request.value(QStringLiteral("PATIENT"), QLatin1String(key)).value_or(QStringLiteral("<missing>"));
        };
        EXPECT_EQ(value("PVS"), "KALTMARK_QUILLON");
        EXPECT_EQ(value("BVS"), "XRAY1");
        EXPECT_EQ(value("PATID"), "4711");
        EXPECT_EQ(value("LASTNAME"), QStringLiteral("M\u00fcller"));
        EXPECT_EQ(value("FIRSTNAME"), QStringLiteral("J\u00fcrgen"));
        EXPECT_EQ(value("BIRTHDAY"), c.birthday);
        // INFO and MAKEMMOS carry the same value, and an order without makemmos writes "0" in
        // both.
        EXPECT_EQ(value("INFO"), c.makemmos);
        EXPECT_EQ(value("MAKEMMOS"), c.makemmos);
        EXPECT_EQ(value("ERRORLEVEL"), "0");
        EXPECT_EQ(value("ERRORTEXT"), "");
        EXPECT_EQ(value("READY"), "0");
        if (c.extraKeys.contains("DOCTOR")) {
            EXPECT_EQ(value("DOCTOR"), "Dr. Weber");
        }
        if (c.extraKeys.contains("SEX")) {
            EXPECT_EQ(value("SEX"), "W");
        }
        if (c.extraKeys.contains("DATE")) {
            EXPECT_EQ(value("DATE"), "20240517");
        }
        // The service deletes the exchange file once the answer has been read.
        EXPECT_TRUE(exchangeFiles().isEmpty());
    }
}

// The order's own date wins over the offset: the first case passes 30 days and still expects
// 20231201. Without a date, the request names the day that lies offset days before now.
TEST_F(VddsServiceTest, MmoinfexportWritesTheOrderDateOrTheDayTheOffsetLooksBackTo)
{
    struct Case
    {
        const char *label;
        std::optional<QDateTime> date;
        int offset;
    };
    const QList<Case> cases{
        {"order date", QDateTime(QDate(2023, 12, 1), QTime(9, 0)), 30},
        {"no date, 30 days back", std::nullopt, 30},
        {"no date, from today", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        useFreshExchangeDir();
        Patient order = makeOrder();
        order.date = c.date;
        // Taken on both sides of the call, because midnight may pass while the exchange runs.
        // Either day is then accepted.
        const QDateTime before = QDateTime::currentDateTime();
        const auto result = runTask(service().runMmoinfexport(order, c.offset, fakeSystem(), m_dir));
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();

        ASSERT_EQ(starts().size(), 1);
        EXPECT_EQ(starts().first().value(QStringLiteral("args")).toArray(),
                  QJsonArray{QDir::toNativeSeparators(QDir(m_dir).filePath(QStringLiteral("MMOINFEXPORT4711.INI")))});
        const IniDocument request = received(1);
        const IniDocument::Entries expectedWithoutDate{
            {"PVS", "KALTMARK_QUILLON"}, {"BVS", "XRAY1"}, {"PATID", "4711"}};
        const IniDocument::Entries entries = request.entries(QStringLiteral("PATID"));
        // Three fixed keys, DATE and three status keys. This must hold before the at() calls
        // below, which need those indexes to exist.
        ASSERT_EQ(entries.size(), 7);
        EXPECT_EQ(entries.mid(0, 3), expectedWithoutDate);
        EXPECT_EQ(entries.at(3).first, "DATE");
        if (c.date) {
            EXPECT_EQ(entries.at(3).second, "20231201");
        } else {
            // 30 days give 30 * 86400 = 2592000 seconds. Counting blocks of 24 hours instead of
            // calendar days can name a neighbouring date near midnight when the clocks changed in
            // between, so the expectation counts the same way.
            const qint64 back = qint64(c.offset) * 24 * 3600;
            const QStringList possible{VddsDateUtils::format(before.addSecs(-back)),
                                       VddsDateUtils::format(after.addSecs(-back))};
            EXPECT_TRUE(possible.contains(entries.at(3).second)) << entries.at(3).second.toStdString();
        }
        EXPECT_EQ(entries.mid(4), (IniDocument::Entries{{"ERRORLEVEL", "0"}, {"ERRORTEXT", ""}, {"READY", "0"}}));
        EXPECT_TRUE(exchangeFiles().isEmpty());
    }
}

// An image without an identifier still counts and still takes a number: COUNT is 3 and MMOID2 is
// empty, so the index in the reply keeps matching the position in the list. Unlike in the other
// two requests, the status keys come before the data.
TEST_F(VddsServiceTest, MmoexportWritesCountAndEveryImageIdentifierInOrder)
{
    const QList<Mmo> mmos{makeMmo(QStringLiteral("A7")), makeMmo(std::nullopt), makeMmo(QStringLiteral("C9"))};
    const auto result = runTask(service().runMmoexport(mmos, makeOrder(), fakeSystem(), m_dir));
    ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();

    ASSERT_EQ(starts().size(), 1);
    EXPECT_EQ(starts().first().value(QStringLiteral("args")).toArray(),
              QJsonArray{QDir::toNativeSeparators(QDir(m_dir).filePath(QStringLiteral("MMOEXPORT4711.INI")))});
    const IniDocument::Entries expected{{"PVS", "KALTMARK_QUILLON"}, {"COUNT", "3"},  {"ERRORLEVEL", "0"},
                                        {"ERRORTEXT", ""},           {"READY", "0"},  {"MMOID1", "A7"},
                                        {"MMOID2", ""},              {"MMOID3", "C9"}};
    EXPECT_EQ(received(1).sectionNames(), QStringList{"MMOIDS"});
    EXPECT_EQ(received(1).entries(QStringLiteral("MMOIDS")), expected);
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

// Letters with a close Latin-1 form are replaced by it, and a character without one becomes "?".
// The change is logged once per order under the order's pkUuid; the patient's names must not reach
// the log in either form.
TEST_F(VddsServiceTest, NamesOutsideLatin1AreWrittenInTheirLatin1FormAndOneLineWithoutThemSaysSo)
{
    struct Case
    {
        const char *label;
        QString lastname;
        QString firstname;
        std::optional<QString> doctor;
        QString writtenLastname;
        QString writtenFirstname;
        QString writtenDoctor;
        bool transliterated;
    };
    const QList<Case> cases{
        {"Turkish first name", QStringLiteral("\u00d6zt\u00fcrk"), QStringLiteral("Ay\u015fe"), std::nullopt,
         QStringLiteral("\u00d6zt\u00fcrk"), QStringLiteral("Ayse"), QStringLiteral("<missing>"), true},
        {"Polish last name", QStringLiteral("Wa\u0142\u0119sa"), QStringLiteral("Lech"), std::nullopt,
         QStringLiteral("Walesa"), QStringLiteral("Lech"), QStringLiteral("<missing>"), true},
        {"doctor's name only", QStringLiteral("M\u00fcller"), QStringLiteral("J\u00fcrgen"),
         QStringLiteral("Dr. \u0141ukasz Nowak"), QStringLiteral("M\u00fcller"), QStringLiteral("J\u00fcrgen"),
         QStringLiteral("Dr. Lukasz Nowak"), true},
        {"Chinese name", QStringLiteral("\u738b"), QStringLiteral("\u82b3"), std::nullopt, QStringLiteral("?"),
         QStringLiteral("?"), QStringLiteral("<missing>"), true},
        {"Latin-1 names are left alone", QStringLiteral("M\u00fcller"), QStringLiteral("\u00c6sa"),
         QStringLiteral("Dr. Wei\u00df"), QStringLiteral("M\u00fcller"), QStringLiteral("\u00c6sa"),
         QStringLiteral("Dr. Wei\u00df"), false},
    };
    // Owned jointly with the writer, which stays installed until resetForTesting. A failed ASSERT
    // returns from the test before that call, and the writer must not be left pointing at a dead
    // list.
    const auto console = std::make_shared<QStringList>();
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([console](const QString &line) { console->append(line); });
    ASSERT_TRUE(runTask(LogService::initialize(m_root.path())).isOk());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        useFreshExchangeDir();
        // Emptied per case, so that the count of exactly one line below belongs to this order.
        console->clear();
        Patient order = makeOrder();
        order.lastname = c.lastname;
        order.firstname = c.firstname;
        order.doctor = c.doctor;
        const auto result = runTask(service().runPatdatimport(order, fakeSystem(), m_dir));
        ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();

        const IniDocument request = received(1);
        const auto value = [&request](const char *key) {
            return request.value(QStringLiteral("PATIENT"), QLatin1String(key)).value_or(QStringLiteral("<missing>"));
        };
        EXPECT_EQ(value("LASTNAME"), c.writtenLastname);
        EXPECT_EQ(value("FIRSTNAME"), c.writtenFirstname);
        EXPECT_EQ(value("DOCTOR"), c.writtenDoctor);

        const QStringList lines = console->filter(QStringLiteral("name transliterated to Latin-1"));
        const QString all = console->join(QLatin1Char('\n'));
        if (c.transliterated) {
            // One line even when several fields change, as with the Chinese name, where both the
            // first and the last name are replaced.
            ASSERT_EQ(lines.size(), 1) << all.toStdString();
            EXPECT_TRUE(lines.first().contains(QStringLiteral("VddsService: order ") + order.pkUuid
                                               + QStringLiteral(": name transliterated to Latin-1")))
                << lines.first().toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty()) << all.toStdString();
        }
        // A lone "?" may well be in other lines; every longer form must not.
        for (const QString &name : {c.lastname, c.firstname, c.writtenLastname, c.writtenFirstname}) {
            if (name != QStringLiteral("?")) {
                EXPECT_FALSE(all.contains(name)) << name.toStdString() << " in " << all.toStdString();
            }
        }
    }
    LogService::resetForTesting();
}

// Covers the path handed over and the working directory together. The folder name contains a
// space, so a path that was split at spaces on its way to the process would fail here as well.
TEST_F(VddsServiceTest, ProgramsGetTheFileInNativeFormAndRunInTheirOwnFolder)
{
    // A copy of the stand-in in a folder of its own, which cannot be the test's working
    // directory, so that running in Velmora's working directory shows.
    const QString folder = QDir(m_root.path()).filePath(QStringLiteral("Imaging System/bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = QDir(folder).filePath(QFileInfo(QStringLiteral(FAKE_BVS_PATH)).fileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_BVS_PATH), program));
    // If both were the same folder, the check of the working directory at the end would pass
    // without proving anything.
    ASSERT_NE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    System system = fakeSystem();
    system.patdatimport = system.mmoinfexport = system.mmoexport = QDir::toNativeSeparators(program);

    for (const KindInfo &info : allKinds()) {
        SCOPED_TRACE(info.name.toStdString());
        useFreshExchangeDir();
        VddsService vdds = service();
        const std::optional<AppError> error = errorWith(info.kind, vdds, makeOrder(), {makeMmo(QStringLiteral("IMG1"))}, system);
        ASSERT_FALSE(error.has_value()) << error->toString().toStdString();

        const QList<QJsonObject> runs = starts();
        ASSERT_EQ(runs.size(), 1) << runLog().toStdString();
        const QJsonArray args = runs.first().value(QStringLiteral("args")).toArray();
        // The path has to arrive as one argument; split into pieces it would give more than one
        // here.
        ASSERT_EQ(args.size(), 1);
        const QString argument = args.first().toString();
        EXPECT_EQ(argument, QDir::toNativeSeparators(QDir(m_dir).filePath(info.filePrefix + QStringLiteral("4711.INI"))));
#ifdef Q_OS_WIN
        // Windows exchange programs take the folder apart at "\" only.
        EXPECT_TRUE(argument.contains(QLatin1Char('\\'))) << argument.toStdString();
        EXPECT_FALSE(argument.contains(QLatin1Char('/'))) << argument.toStdString();
#endif
        const QString workingDirectory = runs.first().value(QStringLiteral("cwd")).toString();
        // Both sides are resolved to canonical paths, because a temporary folder may be reached
        // through a symbolic link and the process then reports the resolved name.
        EXPECT_EQ(QFileInfo(workingDirectory).canonicalFilePath(), QFileInfo(folder).canonicalFilePath())
            << workingDirectory.toStdString();
    }
}

// --- Error table ---------------------------------------------------------------------

TEST_F(VddsServiceTest, AnExchangeWithoutProgramPathFailsBeforeWritingAnything)
{
    // An unset path and an empty one count alike as not configured. The error has no code and
    // leaves the folder empty, so the check comes before the request is written.
    for (const KindInfo &info : allKinds()) {
        for (const std::optional<QString> &path : {std::optional<QString>(), std::optional<QString>(QString())}) {
            SCOPED_TRACE(info.name.toStdString() + (path ? " empty" : " missing"));
            System system = fakeSystem();
            system.patdatimport = system.mmoinfexport = system.mmoexport = path;
            VddsService vdds = service();
            std::optional<AppError> error;
            if (info.kind == Kind::Patdatimport) {
                const auto result = runTask(vdds.runPatdatimport(makeOrder(), system, m_dir));
                ASSERT_TRUE(result.isErr());
                error = result.error();
            } else if (info.kind == Kind::Mmoinfexport) {
                const auto result = runTask(vdds.runMmoinfexport(makeOrder(), 0, system, m_dir));
                ASSERT_TRUE(result.isErr());
                error = result.error();
            } else {
                const auto result = runTask(vdds.runMmoexport({makeMmo(QStringLiteral("1"))}, makeOrder(), system, m_dir));
                ASSERT_TRUE(result.isErr());
                error = result.error();
            }
            EXPECT_EQ(error->message(), info.name + QStringLiteral(" module path not configured"));
            EXPECT_FALSE(error->code().has_value());
            EXPECT_TRUE(QDir(m_dir).isEmpty());
        }
    }
}

// The program path is removed on purpose: an empty image list has to be answered before the path
// is looked at, otherwise this would give the "module path not configured" error.
TEST_F(VddsServiceTest, MmoexportWithoutImagesAnswersAtOnceWithoutProgramOrFile)
{
    System system = fakeSystem();
    system.mmoexport.reset();
    const auto result = runTask(service().runMmoexport({}, makeOrder(), system, m_dir));
    ASSERT_TRUE(result.isOk());
    EXPECT_EQ(result.value(), VddsStage4Result{});
    EXPECT_TRUE(QDir(m_dir).isEmpty());
}

// Ranks the possible outcomes. An ERRORLEVEL other than 0, negative ones included, beats READY and
// beats a non-zero exit code; a non-zero exit beats the timeout; the timeout is what remains. Code
// and message are functions because each row is run for the three exchanges.
TEST_F(VddsServiceTest, RepliesAndProgramFailuresGiveTheCodedErrors)
{
    struct Case
    {
        const char *label;
        QJsonObject scenario;
        std::function<ErrorCode(const KindInfo &)> code;
        std::function<QString(const KindInfo &)> message;
        // True for rows with a non-zero exit code, where the program is started up to maxRuns
        // times; otherwise one start is expected.
        bool allRuns;
    };
    // A null errorText leaves the ERRORTEXT key out, and the message falls back to "BVS <name>
    // error"; an empty text is kept as it is. The timeout message says 60s whatever deadline the
    // service was given, so the rows that wait only 150 ms expect it too.
    const QList<Case> cases{
        {"error level with text",
         {{"reply", "error"}, {"errorLevel", 3}, {"errorText", "Patient gesperrt"}},
         [](const KindInfo &k) { return k.bvsError; }, [](const KindInfo &) { return QStringLiteral("Patient gesperrt"); },
         false},
        {"error level without ERRORTEXT key",
         {{"reply", "error"}, {"errorLevel", 2}, {"errorText", QJsonValue::Null}},
         [](const KindInfo &k) { return k.bvsError; },
         [](const KindInfo &k) { return QStringLiteral("BVS ") + k.name + QStringLiteral(" error"); }, false},
        {"error level with empty ERRORTEXT", {{"reply", "error"}, {"errorLevel", 1}},
         [](const KindInfo &k) { return k.bvsError; }, [](const KindInfo &) { return QString(); }, false},
        {"error level and READY together",
         {{"reply", "error"}, {"errorLevel", -4}, {"errorText", "Kein Zugriff"}, {"alsoReady", true}},
         [](const KindInfo &k) { return k.bvsError; }, [](const KindInfo &) { return QStringLiteral("Kein Zugriff"); },
         false},
        {"no answer", {{"reply", "none"}}, [](const KindInfo &k) { return k.timeout; },
         [](const KindInfo &k) { return k.name + QStringLiteral(" timeout: BVS did not set READY=1 within 60s"); },
         false},
        {"READY not 1", {{"set", QJsonObject{{"PATIENT", QJsonObject{{"READY", "2"}}}, {"PATID", QJsonObject{{"READY", "yes"}}}, {"MMOIDS", QJsonObject{{"READY", "2"}}}}}}, [](const KindInfo &k) { return k.timeout; },
         [](const KindInfo &k) { return k.name + QStringLiteral(" timeout: BVS did not set READY=1 within 60s"); },
         false},
        {"exit code 1 and no answer", {{"reply", "none"}, {"exitCode", 1}},
         [](const KindInfo &k) { return k.processError; },
         [](const KindInfo &k) { return QStringLiteral("BVS ") + k.name + QStringLiteral(" exited with code 1"); },
         true},
        {"exit code 1, answered later by an error",
         {{"exitCode", 1}, {"reply", "none"}, {"lateErrorOnLastRun", true}},
         [](const KindInfo &k) { return k.bvsError; }, [](const KindInfo &) { return QStringLiteral("Gesperrt"); }, true},
    };
    for (const KindInfo &info : allKinds()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(info.name.toStdString() + ": " + c.label);
            useFreshExchangeDir();
            const bool late = c.scenario.contains("lateErrorOnLastRun");
            writeScenario(late ? lastRunAnswersLate(c.scenario, info.maxRuns,
                                                    {{"reply", "error"}, {"errorText", "Gesperrt"}})
                               : c.scenario);
            // Late answers get 5 s, ample for a helper that replies after 50 ms. The other rows
            // have their answer when the program ends or never get one, so 150 ms keeps the
            // timeouts short.
            const std::optional<AppError> error = errorOf(info.kind, service(late ? 5s : 150ms, 10ms));
            ASSERT_TRUE(error.has_value());
            ASSERT_TRUE(error->code().has_value());
            EXPECT_EQ(errorCodeText(*error->code()), errorCodeText(c.code(info)));
            EXPECT_EQ(error->message(), c.message(info));
            // With exit code 1, MMOEXPORT shows three starts and PATDATIMPORT one; an ERRORLEVEL
            // in the reply does not cause a restart.
            EXPECT_EQ(starts().size(), c.allRuns ? info.maxRuns : 1);
            EXPECT_TRUE(exchangeFiles().isEmpty());
            // The helper of a late answer must be gone before the folder is reused.
            ASSERT_TRUE(waitUntilAllEnded());
        }
    }
}

// The exit code decides about restarts and the answer decides about the result. An export program
// that answers READY and exits with 1 is therefore still started three times, and the exchange
// then succeeds.
TEST_F(VddsServiceTest, ANonZeroExitIsForgottenWhenTheSystemStillAnswers)
{
    for (const KindInfo &info : allKinds()) {
        for (const bool late : {false, true}) {
            SCOPED_TRACE(info.name.toStdString() + (late ? " late answer" : " answer before exit"));
            useFreshExchangeDir();
            const QJsonObject scenario{{"exitCode", 1}};
            writeScenario(late ? lastRunAnswersLate({{"exitCode", 1}, {"reply", "none"}}, info.maxRuns, {{"reply", "ready"}})
                               : scenario);
            EXPECT_FALSE(errorOf(info.kind, service(5s, 10ms)).has_value());
            EXPECT_EQ(starts().size(), info.maxRuns) << runLog().toStdString();
            ASSERT_TRUE(waitUntilAllEnded());
        }
    }
}

// Failing to start is not treated like a non-zero exit: there is no restart and no wait for a
// reply. The error has no code, but its message names the path and the reason.
TEST_F(VddsServiceTest, AProgramThatCannotStartFailsAtOnceAsUnexpectedErrorNamingThePathAndTheReason)
{
    const QString missing = QDir(m_root.path()).filePath(QStringLiteral("no-such-program"));
    // The system's reason, as the platform words it.
    QProcess probe;
    // Starts the same missing path directly to learn the platform's wording, so the expected
    // message does not depend on the operating system or its language.
    probe.start(missing, {});
    probe.waitForFinished(5000);
    const QString reason = probe.errorString();
    ASSERT_FALSE(reason.isEmpty());
    QStringList console;
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console.append(line); });
    ASSERT_TRUE(runTask(LogService::initialize(m_root.path())).isOk());
    // The restart delay of one hour set below would also stall the test if the two export kinds
    // tried a second start.
    for (const KindInfo &info : allKinds()) {
        SCOPED_TRACE(info.name.toStdString());
        System system = fakeSystem();
        system.patdatimport = system.mmoinfexport = system.mmoexport = missing;
        // A generous deadline and program limit: only an immediate failure ends the test in time.
        VddsService vdds(1h, 10ms, 1h, 1h);
        std::optional<AppError> error;
        if (info.kind == Kind::Patdatimport)
            error = runTask(vdds.runPatdatimport(makeOrder(), system, m_dir)).error();
        else if (info.kind == Kind::Mmoinfexport)
            error = runTask(vdds.runMmoinfexport(makeOrder(), 0, system, m_dir)).error();
        else
            error = runTask(vdds.runMmoexport({makeMmo(QStringLiteral("1"))}, makeOrder(), system, m_dir)).error();
        // The message shows the path with native separators, while the cause and the log line
        // checked further down contain it as it was configured.
        EXPECT_EQ(error->message(), info.name + QStringLiteral(" unexpected error: program \"")
                                        + QDir::toNativeSeparators(missing)
                                        + QStringLiteral("\" could not be started: ") + reason);
        EXPECT_FALSE(error->code().has_value());
        EXPECT_TRUE(error->cause() != nullptr);
        EXPECT_TRUE(describeException(error->cause()).contains(missing));
        EXPECT_TRUE(error->stackTrace().has_value());
        EXPECT_TRUE(exchangeFiles().isEmpty());
        // The log keeps its line: the exchange's text, the cause beside it.
        const QStringList logged = console.filter(info.name + QStringLiteral(" unexpected error"));
        // One line per failed exchange. It keeps the short text, and the detail about the start
        // stands in the cause, so the log does not say the same thing twice in one line.
        ASSERT_EQ(logged.size(), 1) << console.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(logged.first().contains(QStringLiteral("could not be started"))) << logged.first().toStdString();
        EXPECT_TRUE(console.join(QLatin1Char('\n')).contains(QStringLiteral("Cannot start ") + missing));
        console.clear();
    }
    LogService::resetForTesting();
}

// Each kind gets one text outside Latin-1 in a field that is not a name: SEX for PATDATIMPORT, BVS
// for MMOINFEXPORT (the euro sign is not part of Latin-1) and an image identifier for MMOEXPORT.
// These are refused instead of being replaced, since a changed identifier or code would mean
// something else to the system.
TEST_F(VddsServiceTest, TextThatIsNotLatin1FailsAsUnexpectedErrorWithoutStartingTheProgram)
{
    for (const KindInfo &info : allKinds()) {
        SCOPED_TRACE(info.name.toStdString());
        Patient order = makeOrder();
        QList<Mmo> mmos{makeMmo(QStringLiteral("1"))};
        // Names are written in their Latin-1 form; other texts are not changed.
        if (info.kind == Kind::Patdatimport)
            order.sex = QStringLiteral("\u2640");
        else if (info.kind == Kind::Mmoinfexport)
            order.bvs = QStringLiteral("\u20ac-XRAY");
        else
            mmos = {makeMmo(QStringLiteral("\u03a9"))};
        const std::optional<AppError> error = errorOf(info.kind, service(), order, mmos);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message(), info.name + QStringLiteral(" unexpected error"));
        EXPECT_FALSE(error->code().has_value());
        EXPECT_TRUE(error->cause() != nullptr);
        EXPECT_TRUE(starts().isEmpty());
        EXPECT_TRUE(exchangeFiles().isEmpty());
    }
}

// The service does not create the exchange folder. A missing one ends the exchange with an error
// without a code, whose message leaves out the path, and the folder must still be missing
// afterwards.
TEST_F(VddsServiceTest, AnExchangeFileThatCannotBeWrittenGivesTheIoError)
{
    const QString missingDir = QDir(m_root.path()).filePath(QStringLiteral("missing/sub"));
    for (const KindInfo &info : allKinds()) {
        SCOPED_TRACE(info.name.toStdString());
        VddsService vdds = service();
        std::optional<AppError> error;
        if (info.kind == Kind::Patdatimport)
            error = runTask(vdds.runPatdatimport(makeOrder(), fakeSystem(), missingDir)).error();
        else if (info.kind == Kind::Mmoinfexport)
            error = runTask(vdds.runMmoinfexport(makeOrder(), 0, fakeSystem(), missingDir)).error();
        else
            error = runTask(vdds.runMmoexport({makeMmo(QStringLiteral("1"))}, makeOrder(), fakeSystem(), missingDir)).error();
        EXPECT_EQ(error->message(), info.name + QStringLiteral(" I/O error: Cannot open file"));
        EXPECT_FALSE(error->code().has_value());
        EXPECT_TRUE(error->cause() != nullptr);
        EXPECT_FALSE(QFileInfo::exists(missingDir));
    }
}

// The program runs 2.5 s with a notice time of 1 s and a reply wait of 10 s. It passes the notice
// time twice over, yet only one line may be logged, and the exchange succeeds because the program
// ends within the wait.
TEST_F(VddsServiceTest, AProgramRunningLongIsAwaitedNeverKilledAndReportedOnce)
{
    QStringList console;
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console.append(line); });
    ASSERT_TRUE(runTask(LogService::initialize(m_root.path())).isOk());

    // The imaging software itself may be the program, open while the X-ray is taken.
    writeScenario({{"runMs", 2500}});
    EXPECT_FALSE(errorOf(Kind::Patdatimport, VddsService(10s, 10ms, 50ms, 1s)).has_value());
    const QList<QJsonObject> runs = events();
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(std::any_of(runs.cbegin(), runs.cend(), [](const QJsonObject &event) {
        return event.value(QStringLiteral("event")).toString() == QStringLiteral("end");
    })) << "the program was not allowed to end by itself";
    const QStringList notices = console.filter(QStringLiteral("still running after 1 s (patient 4711)"));
    EXPECT_EQ(notices.size(), 1) << console.join(QLatin1Char('\n')).toStdString();
    // value(0) yields an empty string when no line was found, so a failed count above leads to a
    // second failure here and not to a crash.
    EXPECT_TRUE(notices.value(0).contains(QStringLiteral("PATDATIMPORT: " FAKE_BVS_PATH)));
    LogService::resetForTesting();
}

// The wait is 200 ms and the program runs 1500 ms. The exchange has to return the timeout without
// touching the process, even for the kinds that allow three runs, and ExchangePrograms goes on
// watching the program to report its end.
TEST_F(VddsServiceTest, AProgramThatOutlastsTheReplyWaitIsLeftRunningAndGivesTheStageTimeout)
{
    // Shared with the writer, so that a test ended early by a failed assertion leaves it valid.
    const auto console = std::make_shared<QStringList>();
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([console](const QString &line) { console->append(line); });
    ASSERT_TRUE(runTask(LogService::initialize(m_root.path())).isOk());

    for (const KindInfo &info : allKinds()) {
        SCOPED_TRACE(info.name.toStdString());
        useFreshExchangeDir();
        console->clear();
        // An imaging program waiting behind a dialog nobody answers.
        writeScenario({{"runMs", 1500}});
        VddsService vdds(200ms, 10ms, 50ms, 30s);
        // Connected before the exchange starts, because the signal is emitted while the exchange
        // is still being awaited.
        QSignalSpy hangs(&vdds.programs(), &ExchangePrograms::programHangs);
        // The end may already be signalled while qWaitFor below runs the event loop.
        // QSignalSpy::wait only notices emissions that come during its own call, which is why the
        // later check also accepts a spy that is not empty.
        QSignalSpy ended(&vdds.programs(), &ExchangePrograms::programsEnded);

        const std::optional<AppError> error = errorWith(info.kind, vdds);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(errorCodeText(*error->code()), errorCodeText(info.timeout));
        EXPECT_EQ(error->message(), info.name + QStringLiteral(" timeout: BVS did not set READY=1 within 60s"));
        // Given up on, not killed and not started again. Under Wine the program may note its
        // own start only after the exchange gave up on it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !starts().isEmpty(); }, 10000)) << runLog().toStdString();
        const QList<QJsonObject> runs = starts();
        ASSERT_EQ(runs.size(), 1);
#ifdef Q_OS_UNIX
        // Only a Unix process table tells this from outside the program.
        EXPECT_FALSE(processGone(runs.first().value(QStringLiteral("pid")).toInteger()));
#endif
        // The exchange file is deleted although the program still runs, so an answer written later
        // finds no request to belong to.
        EXPECT_TRUE(exchangeFiles().isEmpty());
        ASSERT_EQ(hangs.size(), 1);
        EXPECT_EQ(hangs.first().at(0).toString(), QStringLiteral("sys-1"));

        const QStringList listed = console->filter(QStringLiteral("still running, not waited for any more"));
        ASSERT_EQ(listed.size(), 1) << console->join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(listed.first().contains(info.name + QStringLiteral(": ") + QDir::toNativeSeparators(FAKE_BVS_PATH)));
        // The line names the kind and the program path, and the patient's name must not appear in
        // it.
        EXPECT_FALSE(listed.first().contains(QStringLiteral("M\u00fcller")));

        // The program ends by itself; its system is told so.
        ASSERT_TRUE(ended.wait(5000) || !ended.isEmpty());
        EXPECT_EQ(ended.first().at(0).toString(), QStringLiteral("sys-1"));
#ifdef Q_OS_UNIX
        // The stand-in notes its end after writing its reply; on Windows the exchange file,
        // deleted while the stand-in held it open, cannot be written again, and it ends early.
        const QList<QJsonObject> afterwards = events();
        EXPECT_TRUE(std::any_of(afterwards.cbegin(), afterwards.cend(), [](const QJsonObject &event) {
            return event.value(QStringLiteral("event")).toString() == QStringLiteral("end");
        })) << runLog().toStdString();
#endif
    }
    LogService::resetForTesting();
}

// The log line comes from the end of the service, so the service lives in an inner block and the
// console is read after it. The wait of 100 ms against a run of 1500 ms makes sure that the
// program is still running at that point. TearDown then waits for it to finish.
TEST_F(VddsServiceTest, ProgramsStillRunningAtTheStopAreLoggedByPath)
{
    // Shared with the writer, so that a test ended early by a failed assertion leaves it valid.
    const auto console = std::make_shared<QStringList>();
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([console](const QString &line) { console->append(line); });
    ASSERT_TRUE(runTask(LogService::initialize(m_root.path())).isOk());
    writeScenario({{"runMs", 1500}});
    {
        VddsService vdds(100ms, 10ms, 50ms, 30s);
        EXPECT_TRUE(runTask(vdds.runPatdatimport(makeOrder(), fakeSystem(), m_dir)).isErr());
        EXPECT_TRUE(vdds.programs().hangs(QStringLiteral("sys-1")));
        EXPECT_EQ(vdds.programs().stillRunning(), QStringList{QDir::toNativeSeparators(FAKE_BVS_PATH)});
    }
    const QStringList atStop = console->filter(QStringLiteral("VDDS exchange program still running at stop: "));
    ASSERT_EQ(atStop.size(), 1) << console->join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(atStop.first().contains(QDir::toNativeSeparators(FAKE_BVS_PATH)));
    LogService::resetForTesting();
}

// --- Exchanges side by side ------------------------------------------------------------

TEST_F(VddsServiceTest, ExchangesOfOneSystemRunOneAfterAnotherAndNeverShareAFile)
{
    // "a/b" and "a_b" give the same file name; a PVS repeating a slow request sends one twice.
    const struct
    {
        // Both exchanges are created before either is awaited, and the run time of 300 ms gives
        // them a chance to overlap. If they did, the second request could overwrite the first
        // one's file, as both are called PATIENTa_b.INI.
        const char *label;
        QString firstPatid;
        QString secondPatid;
    } cases[] = {
        {"patids with the same file name", QStringLiteral("a/b"), QStringLiteral("a_b")},
        {"the same patid twice", QStringLiteral("a_b"), QStringLiteral("a_b")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        useFreshExchangeDir();
        writeScenario({{"runMs", 300}});
        VddsService vdds = service();
        Patient first = makeOrder();
        first.patid = c.firstPatid;
        first.lastname = QStringLiteral("Erste");
        Patient second = makeOrder();
        second.patid = c.secondPatid;
        second.lastname = QStringLiteral("Zweite");
        auto firstRun = vdds.runPatdatimport(first, fakeSystem(), m_dir);
        auto secondRun = vdds.runPatdatimport(second, fakeSystem(), m_dir);
        EXPECT_TRUE(runTask(std::move(firstRun)).isOk());
        EXPECT_TRUE(runTask(std::move(secondRun)).isOk());

        QList<QJsonObject> ends;
        for (const QJsonObject &event : events()) {
            if (event.value(QStringLiteral("event")).toString() == QStringLiteral("end"))
                ends.append(event);
        }
        const QList<QJsonObject> runs = starts();
        ASSERT_EQ(runs.size(), 2);
        ASSERT_EQ(ends.size(), 2);
        EXPECT_GE(runs.at(1).value(QStringLiteral("ms")).toInteger(), ends.at(0).value(QStringLiteral("ms")).toInteger())
            << runLog().toStdString();
        // Each run must have found its own order in the file, which shows that the second request
        // did not replace the first too early.
        EXPECT_EQ(received(1).value("PATIENT", "LASTNAME"), QStringLiteral("Erste"));
        EXPECT_EQ(received(2).value("PATIENT", "LASTNAME"), QStringLiteral("Zweite"));
    }
}

// The first program runs 4.5 s and is given up on after 2 s, so it holds PATIENTa_b.INI for about
// 2.5 s more. The second exchange runs in that gap under PATIENTa_b_2.INI, and after the first
// program has ended the plain name is used again. A program that hangs does not block further
// exchanges of its system.
TEST_F(VddsServiceTest, ANameHeldByAProgramGivenUpOnIsNotHandedOutUntilItHasEnded)
{
    writeScenario({{"runs", QJsonArray{QJsonObject{{"runMs", 4500}}, QJsonObject{}, QJsonObject{}}}});
    VddsService vdds(2000ms, 10ms, 50ms, 30s);
    Patient hanging = makeOrder();
    hanging.patid = QStringLiteral("a/b");
    Patient next = makeOrder();
    next.patid = QStringLiteral("a_b");
    EXPECT_TRUE(runTask(vdds.runPatdatimport(hanging, fakeSystem(), m_dir)).isErr());
    const auto answered = runTask(vdds.runPatdatimport(next, fakeSystem(), m_dir));
    EXPECT_TRUE(answered.isOk()) << answered.error().toString().toStdString();

    // Must be in place before the hanging program ends. The second exchange takes a small part of
    // the remaining 2.5 s, which leaves the signal still to come.
    QSignalSpy ended(&vdds.programs(), &ExchangePrograms::programsEnded);
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_TRUE(runTask(vdds.runPatdatimport(next, fakeSystem(), m_dir)).isOk());

    const QList<QJsonObject> runs = starts();
    ASSERT_EQ(runs.size(), 3);
    // Reduces the argument of a run to its file name, the part the two patids have in common.
    const auto argument = [&runs](int index) {
        return QFileInfo(runs.at(index).value(QStringLiteral("args")).toArray().at(0).toString()).fileName();
    };
    EXPECT_EQ(argument(0), QStringLiteral("PATIENTa_b.INI"));
    EXPECT_EQ(argument(1), QStringLiteral("PATIENTa_b_2.INI"));
    EXPECT_EQ(argument(2), QStringLiteral("PATIENTa_b.INI"));
}

// --- Runs and deadline ---------------------------------------------------------------

TEST_F(VddsServiceTest, FailingExportProgramsAreStartedThreeTimesApartWithAFreshFile)
{
    // Long enough to be measured in the log's milliseconds, and applied between the end of one run
    // and the start of the next.
    const auto restartDelay = 150ms;
    for (const KindInfo &info : allKinds()) {
        SCOPED_TRACE(info.name.toStdString());
        useFreshExchangeDir();
        // Each run leaves an answer behind, so a run that found it would show the file was not rewritten.
        writeScenario({{"exitCode", 2}, {"reply", "error"}, {"errorText", "stale"}, {"runs", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{{"reply", "none"}}}}});
        // The reply wait also bounds each run: long enough for a slow start on a busy machine.
        const std::optional<AppError> error = errorOf(info.kind, service(3s, restartDelay));
        ASSERT_TRUE(error.has_value());
        const QList<QJsonObject> runs = starts();
        ASSERT_EQ(runs.size(), info.maxRuns);
        // Only the first entry of "runs" is used here. The answer left by that run is the current
        // one, so its text becomes the error, although the exit code was 2.
        if (info.maxRuns == 1) {
            // PATDATIMPORT runs once and then reads the answer that run left.
            EXPECT_EQ(error->message(), "stale");
            continue;
        }
        EXPECT_EQ(errorCodeText(*error->code()), errorCodeText(info.processError));
        EXPECT_EQ(error->message(), QStringLiteral("BVS ") + info.name + QStringLiteral(" exited with code 2"));
        // Zero means that no run has ended yet. Declared outside the loop, it carries the end of
        // run 1 over to the start of run 2, where the difference must be at least 150 ms.
        qint64 previousEnd = 0;
        for (int run = 1; run <= 3; ++run) {
            // The copy is taken when the run starts. The default values show that the request was
            // written anew after the previous run had put its error into the file.
            EXPECT_EQ(received(run).value(info.section, "ERRORLEVEL"), "0") << "run " << run;
            EXPECT_EQ(received(run).value(info.section, "ERRORTEXT"), "") << "run " << run;
            for (const QJsonObject &event : events()) {
                if (event.value("run").toInt() != run)
                    continue;
                const qint64 ms = event.value("ms").toInteger();
                if (event.value("event").toString() == "start" && previousEnd > 0) {
                    EXPECT_GE(ms - previousEnd, restartDelay.count()) << "run " << run;
                }
                if (event.value("event").toString() == "end")
                    previousEnd = ms;
            }
        }
        EXPECT_TRUE(exchangeFiles().isEmpty());
    }
}

// The first run exits with 2 and leaves no answer, the second exits with 0 and answers. Two starts
// instead of the possible three show that the first exit code of 0 ends the restarts.
TEST_F(VddsServiceTest, AnExportProgramThatSucceedsOnTheSecondRunIsNotStartedAgain)
{
    for (const Kind kind : {Kind::Mmoinfexport, Kind::Mmoexport}) {
        useFreshExchangeDir();
        writeScenario({{"reply", "none"}, {"runs", QJsonArray{QJsonObject{{"exitCode", 2}}, QJsonObject{{"reply", "ready"}}}}});
        EXPECT_FALSE(errorOf(kind, service(2s)).has_value());
        EXPECT_EQ(starts().size(), 2);
    }
}

// The run takes 1000 ms and the reply comes 800 ms after it. Counted from the start, 1800 ms would
// exceed the deadline of 1500 ms; counted from the end of the program, 800 ms fits.
TEST_F(VddsServiceTest, TheReplyDeadlineCountsFromTheEndOfTheProgram)
{
    // Program run and reply together take longer than the deadline; the program alone, and
    // the reply after it, do not.
    // Wide margins: a program's start alone may take a few hundred milliseconds on a busy machine.
    writeScenario({{"runMs", 1000}, {"replyDelayMs", 800}});
    const auto result = runTask(service(1500ms).runPatdatimport(makeOrder(), fakeSystem(), m_dir));
    ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
    ASSERT_TRUE(result.value().has_value());
    EXPECT_EQ(result.value()->mmos.size(), 1);
}

// A file that is missing or cannot be read for a moment counts as not answered yet, so reading is
// tried again until the deadline. If the file never comes back the result is the timeout, not an
// I/O error.
TEST_F(VddsServiceTest, AFileTheSystemDeletesOrLocksIsReadAgainUntilItAnswers)
{
    struct Case
    {
        const char *label;
        QJsonObject scenario;
        bool answers;
    };
    const QList<Case> cases{
        {"late answer", {{"replyDelayMs", 150}}, true},
        {"deleted, then answered", {{"replyDelayMs", 150}, {"file", "delete"}}, true},
        {"locked, then answered", {{"replyDelayMs", 150}, {"file", "lock"}}, true},
        {"deleted for good", {{"file", "delete"}}, false},
        {"locked for good", {{"file", "lock"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        useFreshExchangeDir();
        writeScenario(c.scenario);
        // Rows that expect an answer get a deadline far above the delay of 150 ms, while the
        // others wait 150 ms in vain.
        const auto result = runTask(service(c.answers ? 10s : 150ms).runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
        if (c.answers) {
            ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
            EXPECT_EQ(result.value().mmos.size(), 1);
            EXPECT_TRUE(exchangeFiles().isEmpty());
        } else {
            ASSERT_TRUE(result.isErr());
            // toString puts the code in brackets before the message, so code and text are checked
            // in one comparison.
            EXPECT_EQ(result.error().toString(),
                      "[STAGE3_TIMEOUT] MMOINFEXPORT timeout: BVS did not set READY=1 within 60s");
        }
        ASSERT_TRUE(waitUntilAllEnded());
    }
}

// --- Reply parsing -------------------------------------------------------------------

TEST_F(VddsServiceTest, ImageEntriesAreReadWithTheirTypes)
{
    // Two images, so that values which depend on the index show whether each entry was read from
    // its own section.
    writeScenario({{"images", 2}});
    const auto result = runTask(service().runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
    ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QList<VddsMmoInfo> expected;
    for (int i = 1; i <= 2; ++i) {
        VddsMmoInfo info;
        info.mmoid = QStringLiteral("IMG%1").arg(i);
        info.ext = QStringLiteral("png");
        info.date = today;
        info.time = QStringLiteral("10150%1").arg(i);
        info.type = QStringLiteral("R\u00f6ntgen");
        info.typenr = i;
        info.comment = QStringLiteral("Aufnahme %1").arg(i);
        info.teeth = QStringLiteral("11 12");
        info.xraycomment = QStringLiteral("OPG");
        // 0.125, 7.0 and 60.5 have exact binary forms, so the parsed numbers can be compared with
        // == as part of the whole entry.
        info.xrayms = 0.125;
        info.xraycurrent = 7.0;
        info.xrayvoltage = 60.5;
        expected.append(info);
    }
    EXPECT_EQ(result.value().mmos, expected);
}

// Each case runs two exchanges in one folder. The unchanged answer supplies the expected entry,
// expect() alters the one field the case is about, and the second answer is compared as a whole,
// so a side effect on another field fails too.
TEST_F(VddsServiceTest, ImageEntryFieldsFollowTheReadingRules)
{
    struct Case
    {
        const char *label;
        QJsonObject mmo1;
        std::function<void(VddsMmoInfo &)> expect;
    };
    // EXT is lower-cased, becomes "dcm" when the key is missing and "" when it holds path
    // characters, as it could otherwise lead out of a folder when used in a file name. Numbers
    // need a point, so "0,5" gives no value, and neither does "nan". Missing texts stay unset,
    // while an empty COMMENT is kept as empty; a missing MMOID becomes "".
    const QList<Case> cases{
        {"EXT upper case", {{"EXT", "JPG"}}, [](VddsMmoInfo &i) { i.ext = "jpg"; }},
        {"EXT missing", {{"EXT", QJsonValue::Null}}, [](VddsMmoInfo &i) { i.ext = "dcm"; }},
        {"EXT empty", {{"EXT", ""}}, [](VddsMmoInfo &i) { i.ext = ""; }},
        {"EXT climbing out with backslashes", {{"EXT", "x\\..\\..\\foo"}}, [](VddsMmoInfo &i) { i.ext = ""; }},
        {"EXT climbing out with slashes", {{"EXT", "x/../../foo"}}, [](VddsMmoInfo &i) { i.ext = ""; }},
        {"EXT parent folder", {{"EXT", ".."}}, [](VddsMmoInfo &i) { i.ext = ""; }},
        {"EXT with a drive", {{"EXT", "C:foo"}}, [](VddsMmoInfo &i) { i.ext = ""; }},
        {"MMOID missing", {{"MMOID", QJsonValue::Null}}, [](VddsMmoInfo &i) { i.mmoid = ""; }},
        {"XRAYMS not a number", {{"XRAYMS", "abc"}}, [](VddsMmoInfo &i) { i.xrayms.reset(); }},
        {"XRAYMS with comma", {{"XRAYMS", "0,5"}}, [](VddsMmoInfo &i) { i.xrayms.reset(); }},
        {"XRAYCURRENT empty", {{"XRAYCURRENT", ""}}, [](VddsMmoInfo &i) { i.xraycurrent.reset(); }},
        {"XRAYVOLTAGE integer text", {{"XRAYVOLTAGE", "70"}}, [](VddsMmoInfo &i) { i.xrayvoltage = 70.0; }},
        {"XRAYVOLTAGE nan", {{"XRAYVOLTAGE", "nan"}}, [](VddsMmoInfo &i) { i.xrayvoltage.reset(); }},
        {"TYPENR fraction", {{"TYPENR", "1.5"}}, [](VddsMmoInfo &i) { i.typenr.reset(); }},
        {"TYPENR negative", {{"TYPENR", "-3"}}, [](VddsMmoInfo &i) { i.typenr = -3; }},
        {"COMMENT empty", {{"COMMENT", ""}}, [](VddsMmoInfo &i) { i.comment = ""; }},
        {"texts missing",
         {{"DATE", QJsonValue::Null}, {"TIME", QJsonValue::Null}, {"TYPE", QJsonValue::Null}, {"TEETH", QJsonValue::Null}, {"XRAYCOMMENT", QJsonValue::Null}, {"COMMENT", QJsonValue::Null}},
         [](VddsMmoInfo &i) {
             i.date.reset();
             i.time.reset();
             i.type.reset();
             i.teeth.reset();
             i.xraycomment.reset();
             i.comment.reset();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        useFreshExchangeDir();
        writeScenario({});
        const auto plain = runTask(service().runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
        ASSERT_TRUE(plain.isOk());
        ASSERT_EQ(plain.value().mmos.size(), 1);
        VddsMmoInfo expected = plain.value().mmos.first();
        c.expect(expected);

        writeScenario({{"set", QJsonObject{{"MMO1", c.mmo1}}}});
        const auto result = runTask(service().runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
        ASSERT_TRUE(result.isOk());
        EXPECT_EQ(result.value().mmos, QList<VddsMmoInfo>{expected});
    }
}

// PATDATIMPORT tells "no images reported" from "an empty list": a COUNT that is missing,
// unreadable or 0 gives Ok without a value, while -2 gives a value with no entries. MMOINFEXPORT
// returns an empty list in all these cases.
TEST_F(VddsServiceTest, TheImageCountDecidesTheEntries)
{
    struct Case
    {
        const char *label;
        QJsonValue mmos; // the [MMOS] section of the answer, null to leave it out
        std::optional<int> patdatimportEntries; // none: Ok without value
        int mmoinfexportEntries;
    };
    // COUNT is an upper limit, not a promise: with 2 announced and one section present there is
    // one entry. The two huge counts, the last being the largest 32-bit int, would take very long
    // if each number up to COUNT were tried.
    const QList<Case> cases{
        {"no [MMOS]", QJsonValue::Null, std::nullopt, 0},
        {"COUNT missing", QJsonObject{{"COUNT", QJsonValue::Null}}, std::nullopt, 0},
        {"COUNT 0", QJsonObject{{"COUNT", "0"}}, std::nullopt, 0},
        {"COUNT unreadable", QJsonObject{{"COUNT", "zwei"}}, std::nullopt, 0},
        {"COUNT negative", QJsonObject{{"COUNT", "-2"}}, 0, 0},
        {"COUNT 1", QJsonObject{{"COUNT", "1"}}, 1, 1},
        {"COUNT 2, one section", QJsonObject{{"COUNT", "2"}}, 1, 1},
        {"COUNT 999999999, one section", QJsonObject{{"COUNT", "999999999"}}, 1, 1},
        {"COUNT 2147483647, one section", QJsonObject{{"COUNT", "2147483647"}}, 1, 1},
    };
    for (const KindInfo &info : allKinds()) {
        if (info.kind == Kind::Mmoexport)
            continue;
        for (const Case &c : cases) {
            SCOPED_TRACE(info.name.toStdString() + ": " + c.label);
            useFreshExchangeDir();
            writeScenario({{"images", 1}, {"set", QJsonObject{{"MMOS", c.mmos}}}});
            QList<VddsMmoInfo> entries;
            if (info.kind == Kind::Patdatimport) {
                const auto result = runTask(service().runPatdatimport(makeOrder(), fakeSystem(), m_dir));
                ASSERT_TRUE(result.isOk());
                ASSERT_EQ(result.value().has_value(), c.patdatimportEntries.has_value());
                // Both sides have just been compared, so a missing value is the expected one here
                // and there is no list to check.
                if (!result.value())
                    continue;
                entries = result.value()->mmos;
                ASSERT_EQ(entries.size(), *c.patdatimportEntries);
            } else {
                const auto result = runTask(service().runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
                ASSERT_TRUE(result.isOk());
                entries = result.value().mmos;
                ASSERT_EQ(entries.size(), c.mmoinfexportEntries);
            }
            if (!entries.isEmpty()) {
                EXPECT_EQ(entries.first().mmoid, "IMG1");
            }
        }
    }
}

// Order goes by number, not by text: MMO7 comes before MMO2147483647, although "2147483647" sorts
// before "7" as text. That last section also equals the largest int, so it must be accepted
// without a counter running past the limit.
TEST_F(VddsServiceTest, OnlyTheImageSectionsPresentBecomeEntriesInNumberOrderUpToTheCap)
{
    // A tiny reply claiming the largest count, with its sections far apart.
    writeScenario({{"images", 1},
                   {"set", QJsonObject{{"MMOS", QJsonObject{{"COUNT", "2147483647"}}},
                                       {"MMO2147483647", QJsonObject{{"MMOID", "LAST"}}},
                                       {"MMO7", QJsonObject{{"MMOID", "SEVEN"}}}}}});
    const auto sparse = runTask(service().runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
    ASSERT_TRUE(sparse.isOk());
    QStringList ids;
    for (const VddsMmoInfo &entry : sparse.value().mmos)
        ids.append(entry.mmoid);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("IMG1"), QStringLiteral("SEVEN"), QStringLiteral("LAST")}));

    // More sections than one reply may list: the first ones are taken, and the cut is logged.
    QStringList console;
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console.append(line); });
    ASSERT_TRUE(runTask(LogService::initialize(m_root.path())).isOk());
    useFreshExchangeDir();
    QJsonObject sections{{"MMOS", QJsonObject{{"COUNT", "6"}}}};
    for (int i = 2; i <= 6; ++i)
        sections.insert(QStringLiteral("MMO%1").arg(i), QJsonObject{{"MMOID", QStringLiteral("N%1").arg(i)}});
    writeScenario({{"images", 1}, {"set", sections}});
    // The fifth argument is the image limit. With 4, a reply that lists six sections yields IMG1,
    // N2, N3 and N4, and the log line names both numbers.
    VddsService capped(5s, 10ms, 10ms, std::chrono::minutes(5), 4);
    const auto crowded = runTask(capped.runMmoinfexport(makeOrder(), 0, fakeSystem(), m_dir));
    ASSERT_TRUE(crowded.isOk());
    ids.clear();
    for (const VddsMmoInfo &entry : crowded.value().mmos)
        ids.append(entry.mmoid);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("IMG1"), QStringLiteral("N2"), QStringLiteral("N3"), QStringLiteral("N4")}));
    EXPECT_EQ(console.filter(QStringLiteral("VDDS reply lists 6 images; only the first 4 are taken")).size(), 1);
    LogService::resetForTesting();
}

// The null entries remove the usual upper-case sections, so the lower-case ones are the only
// source for the entry. Values keep their case except for EXT, where "Tif" becomes "tif".
TEST_F(VddsServiceTest, ReplyNamesAreMatchedRegardlessOfCase)
{
    writeScenario({{"set", QJsonObject{{"MMO1", QJsonValue::Null}, {"MMOS", QJsonValue::Null}, {"mmo1", QJsonObject{{"mmoid", "low"}, {"ext", "Tif"}}}, {"mmos", QJsonObject{{"count", "1"}}}}}});
    const auto result = runTask(service().runPatdatimport(makeOrder(), fakeSystem(), m_dir));
    ASSERT_TRUE(result.isOk());
    ASSERT_TRUE(result.value().has_value());
    ASSERT_EQ(result.value()->mmos.size(), 1);
    EXPECT_EQ(result.value()->mmos.first().mmoid, "low");
    EXPECT_EQ(result.value()->mmos.first().ext, "tif");
}

// The image without an identifier still gets its pair: the identifier is empty and the path is the
// one the reply gives for number 2.
TEST_F(VddsServiceTest, ExportedFilesAreReportedAsPairsInReplyOrder)
{
    const QList<Mmo> mmos{makeMmo(QStringLiteral("A7")), makeMmo(std::nullopt), makeMmo(QStringLiteral("C9"))};
    const auto result = runTask(service().runMmoexport(mmos, makeOrder(), fakeSystem(), m_dir));
    ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
    const QDir exportDir(QDir(m_dir).filePath(QStringLiteral("fake-bvs-export")));
    const QList<VddsImageResult> expected{{"A7", exportDir.absoluteFilePath("A7.png")},
                                          {"", exportDir.absoluteFilePath("image2.png")},
                                          {"C9", exportDir.absoluteFilePath("C9.png")}};
    EXPECT_EQ(result.value().images, expected);
    for (const VddsImageResult &image : result.value().images) {
        // Loading the image shows that the reported path leads to a real exported file and is not
        // just the expected text.
        EXPECT_FALSE(QImage(image.path).isNull()) << image.path.toStdString();
    }
}

// A pair joins MMOIDn and its path by the number n. A path that is missing or empty drops that
// pair alone, so in the second case B keeps its own path and does not move up to the first place.
TEST_F(VddsServiceTest, ExportPairsFollowTheReadingRules)
{
    // The fake exports into a folder beside the exchange file; the first case's folder is
    // the one named here.
    useFreshExchangeDir();
    const QDir exportDir(QDir(m_dir).filePath(QStringLiteral("fake-bvs-export")));
    const QString a = exportDir.absoluteFilePath("A.png");
    const QString b = exportDir.absoluteFilePath("B.png");
    struct Case
    {
        const char *label;
        QJsonObject set;
        std::optional<QString> os;
        QList<VddsImageResult> expected;
    };
    // The COUNT of the reply limits the pairs: 1 leaves only A, and an unreadable one leaves none.
    // Keys such as MMOID01, MMOIDX and MMOID0 are not valid numbers and are ignored. Slashes are
    // turned into backslashes only for system type 3, so C:/exp/1.dcm stays as it is for type 2.
    const QList<Case> cases{
        {"path of the second missing", {{"MMOPATH", QJsonObject{{"MMOID2", QJsonValue::Null}}}}, {}, {{"A", a}}},
        {"path of the first empty", {{"MMOPATH", QJsonObject{{"MMOID1", ""}}}}, {}, {{"B", b}}},
        {"reply COUNT lower than the paths", {{"MMOIDS", QJsonObject{{"COUNT", "1"}}}}, {}, {{"A", a}}},
        {"reply COUNT unreadable", {{"MMOIDS", QJsonObject{{"COUNT", "x"}}}}, {}, {}},
        {"identifier missing in the reply", {{"MMOIDS", QJsonObject{{"MMOID1", QJsonValue::Null}}}}, {}, {{"", a}, {"B", b}}},
        {"path keys that are no index", {{"MMOPATH", QJsonObject{{"MMOID01", "/x/1.dcm"}, {"MMOIDX", "/x/2.dcm"}, {"MMOID0", "/x/3.dcm"}}}}, {}, {{"A", a}, {"B", b}}},
        {"Windows paths for system type 3",
         {{"MMOPATH", QJsonObject{{"MMOID1", "C:/exp/1.dcm"}, {"MMOID2", QJsonValue::Null}}}}, QStringLiteral("3"),
         {{"A", "C:\\exp\\1.dcm"}}},
        {"other system types keep the slashes",
         {{"MMOPATH", QJsonObject{{"MMOID1", "C:/exp/1.dcm"}, {"MMOID2", QJsonValue::Null}}}}, QStringLiteral("2"),
         {{"A", "C:/exp/1.dcm"}}},
        {"no [MMOPATH]", {{"MMOPATH", QJsonValue::Null}}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case's export folder is emptied, so no case finds the previous one's files.
        QDir(exportDir).removeRecursively();
        writeScenario({{"set", c.set}});
        System system = fakeSystem();
        system.mmoexportOs = c.os;
        const auto result =
            runTask(service().runMmoexport({makeMmo(QStringLiteral("A")), makeMmo(QStringLiteral("B"))}, makeOrder(), system, m_dir));
        ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
        EXPECT_EQ(result.value().images, c.expected);
    }
}

// --- Exchange file names -------------------------------------------------------------

TEST_F(VddsServiceTest, AHostilePatidCannotPlaceTheExchangeFileOutsideTheDirectory)
{
    // Characters that could form a path or are not allowed in file names are each replaced by one
    // "_": in "C:\Windows\evil" the colon and the backslash after it give two. Dots stay, because
    // behind the prefix ".." is only part of a name: PATIENT...INI. An empty patid leaves prefix
    // and extension.
    struct Case
    {
        QString patid;
        QString fileSuffix; // what follows the prefix, before ".INI"
    };
    const QList<Case> cases{
        {"4711", "4711"},
        {"A-12.3_x", "A-12.3_x"},
        {"../evil", ".._evil"},
        {"..\\..\\evil", ".._.._evil"},
        {"..", ".."},
        {"sub/dir/x", "sub_dir_x"},
        {"/etc/passwd", "_etc_passwd"},
        {"C:evil", "C_evil"},
        {"C:\\Windows\\evil", "C__Windows_evil"},
        {"\\\\server\\share\\x", "__server_share_x"},
        {"a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
        {"a\tb", "a_b"},
        {"", ""},
    };
    for (const KindInfo &info : allKinds()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(info.name.toStdString() + ": " + c.patid.toStdString());
            useFreshExchangeDir();
            Patient order = makeOrder();
            order.patid = c.patid;
            ASSERT_FALSE(errorOf(info.kind, service(), order).has_value());

            const QList<QJsonObject> runs = starts();
            ASSERT_EQ(runs.size(), 1);
            const QJsonArray args = runs.first().value("args").toArray();
            ASSERT_EQ(args.size(), 1);
            const QFileInfo file(args.first().toString());
            EXPECT_EQ(file.fileName(), info.filePrefix + c.fileSuffix + ".INI");
            // Compares the folder the program was really given, so a name that climbed out of the
            // exchange folder would fail even if its last part looked right.
            EXPECT_EQ(file.absoluteDir().canonicalPath(), QDir(m_dir).canonicalPath());
            // Only the file name is cleaned; the PATID inside the request keeps the original text,
            // which the system needs to find the patient. MMOEXPORT is left out because its
            // request has no PATID key.
            if (info.kind != Kind::Mmoexport) {
                EXPECT_EQ(received(1).value(info.section, "PATID"), c.patid);
            }

            // Nothing appeared outside the exchange directory, and nothing stayed in it.
            QStringList exchangeDirs;
            for (const QString &dir : m_dirs)
                exchangeDirs.append(QFileInfo(dir).fileName());
            // Sorted as text to match the listing by name, where exchange-10 comes before
            // exchange-2. A test that starts the log service in m_root could not make this
            // comparison, since anything added there counts as an extra entry.
            exchangeDirs.sort();
            EXPECT_EQ(QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                      exchangeDirs);
            EXPECT_TRUE(exchangeFiles().isEmpty());
        }
    }
}

// --- Event loop ----------------------------------------------------------------------

TEST_F(VddsServiceTest, TheEventLoopKeepsRunningWhileTheProgramRunsAndWhileTheReplyIsAwaited)
{
    // 300 ms of running and 700 ms of waiting for the reply leave room for many ticks at an
    // interval of 10 ms. Asking for only two in each phase keeps the test steady on a slow
    // machine, while a blocking wait would give none.
    writeScenario({{"runMs", 300}, {"replyDelayMs", 700}});
    int ticksWhileRunning = 0;
    int ticksWhilePolling = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // Runs on the same thread as the exchange, so it is called only if the service returns to the
    // event loop. The phase is read from the run log: started but not ended means that the program
    // runs, ended means that the reply is awaited.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        bool started = false;
        bool ended = false;
        for (const QJsonObject &event : events()) {
            started = started || event.value("event").toString() == "start";
            ended = ended || event.value("event").toString() == "end";
        }
        if (started && !ended)
            ++ticksWhileRunning;
        if (ended)
            ++ticksWhilePolling;
    });
    ticker.start();
    const auto result = runTask(service().runPatdatimport(makeOrder(), fakeSystem(), m_dir));
    // Stopped before the results are read, so both counters cover the exchange and nothing after
    // it.
    ticker.stop();
    ASSERT_TRUE(result.isOk()) << result.error().toString().toStdString();
    EXPECT_GE(ticksWhileRunning, 2);
    EXPECT_GE(ticksWhilePolling, 2);
}

} // namespace
