/*
 * Sends orders through SidexisService and compares the bytes that reach the inbox file, or the
 * error that comes back, with fixed expectations. A test saves a station name, submits an order
 * derived from mueller(), then cuts the file into messages by the length each one declares, so a
 * wrong length prefix shows up as well as wrong content. One successful submission appends two
 * messages, N and then X, and several tests rely on that order when they index the list. The
 * service gets a fixed clock, which makes its date and time fields predictable.
 */
#include "peers/sidexis/sidexis_service.h"

#include "foundation/log/log_service.h"
#include "foundation/platform/host_name.h"
#include "workflow/settings_service.h"
#include "store/database/database_test.h"
#include "store/repositories/settings_repository_impl.h"
#include "peers/sidexis/sidexis_message.h"

#include <QDir>
#include <QFile>

namespace {

/// A byte literal's bytes, embedded zero bytes included.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the literal's closing zero, so N - 1 drops it. Passing the length is what keeps the
    // embedded zeros: without it QByteArray would stop at the first one and "N\0M" would become
    // "N".
    return QByteArray(literal, N - 1);
}

// Day, month, minute and second have one digit, so the expected texts 09.03.2025 and 14:05:07 also
// prove the zero padding.
const QDateTime FixedNow(QDate(2025, 3, 9), QTime(14, 5, 7));

class SidexisServiceTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        LogService::resetForTesting();
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
    }
    void TearDown() override { LogService::resetForTesting(); }

    void setStation(std::optional<QString> station)
    {
        // A missing station has to clear one saved earlier: the "no station" case runs after
        // EMPFANG was stored and still expects the host name.
        PartialSetting setting;
        setting.stationName = std::move(station);
        run(m_settings.save(setting));
    }

    QString inboxPath() const { return m_dir.filePath(QStringLiteral("inbox.dat")); }

    System sidexis(std::optional<QString> inbox) const
    {
        // The service appends to the file named by patdatimport; std::nullopt stands for a system
        // whose inbox was never configured. The bvs value turns up again in the text of the
        // not-configured error.
        return System{.pkUuid = QStringLiteral("sys-sidexis"), .bvs = QStringLiteral("SIDEXIS"),
                      .name = QStringLiteral("Sidexis"), .patdatimport = std::move(inbox),
                      .bvsInterface = QStringLiteral("SLIDA")};
    }

    static Patient mueller()
    {
        // Both names hold an ü, which is the single byte 0x81 in code page 850, so a message
        // written in UTF-8 or Latin-1 would not match.
        Patient order;
        order.pkUuid = QStringLiteral("p1");
        order.bvs = QStringLiteral("SIDEXIS");
        order.patid = QStringLiteral("4711");
        order.lastname = QStringLiteral("Müller");
        order.firstname = QStringLiteral("Jürgen");
        order.birthday = QDateTime(QDate(1980, 7, 4), QTime(0, 0));
        order.sex = QStringLiteral("W");
        order.doctor = QStringLiteral("Dr. Berg");
        return order;
    }

    QByteArray inbox() const
    {
        QFile file(inboxPath());
        // An inbox that cannot be opened reads as empty. messages() then returns an empty list,
        // and the size check in the calling test reports it.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// The messages of the inbox, cut by their framing.
    QList<QByteArray> messages() const
    {
        const QByteArray data = inbox();
        QList<QByteArray> result;
        qsizetype offset = 0;
        // The declared length includes the two prefix bytes, so adding it to the offset lands on
        // the next message. With messages of 77 and 120 bytes the offset goes 0, 77, 197 and must
        // then equal the file size.
        while (SidexisMessage::isFramedAt(data, offset)) {
            const qsizetype length = SidexisMessage::declaredLength(data, offset);
            result.append(data.mid(offset, length));
            offset += length;
        }
        EXPECT_EQ(offset, data.size()) << "bytes after the last whole message";
        return result;
    }

    /// The fields of a message (pieces 2 up to the terminator's empty piece).
    static QList<QByteArray> fields(const QByteArray &message)
    {
        QList<QByteArray> pieces = SidexisMessage::pieces(message);
        // Two pieces are dropped at the front and one at the end, hence size - 3: an N message
        // with 8 fields has 11 pieces. Field indexes in the tests count from the first piece kept.
        return pieces.mid(2, pieces.size() - 3);
    }

    // The order of these members matters, since they are initialised from top to bottom: the
    // settings service takes the repository's address, and the service under test is built on the
    // settings service.
    SettingsRepositoryImpl m_settingsRepository{&db().settingsDao()};
    SettingsService m_settings{&m_settingsRepository};
    SidexisService m_service{m_settings, [] { return FixedNow; }};
};

TEST_F(SidexisServiceTest, WritesTheNMessageByteForByte)
{
    setStation(QStringLiteral("PRAXIS1"));
    ASSERT_TRUE(run(m_service.sendPatientData(mueller(), sidexis(inboxPath()))).isOk());

    const QList<QByteArray> all = messages();
    ASSERT_EQ(all.size(), 2);
    // The literal is split after some zeros because "\0" followed by a digit would be read as one
    // octal escape: "\004" is a single byte, not a zero and the text "04".
    const QByteArray body = bytes("N\0M\x81ller\0J\x81rgen\0" "04.07.1980\0" "4711\0W\0Dr. Berg\0"
                                  "\\\\PRAXIS1\\Velmora\0\\\\*\\SIDEXIS\0\r\n");
    // The prefix holds the whole length including itself, low byte first. Here the body has 75
    // bytes, so the total is 77 and the prefix is 0x4D 0x00.
    const int total = static_cast<int>(body.size()) + 2;
    EXPECT_EQ(all.at(0), QByteArray(1, char(total & 0xFF)) + QByteArray(1, char(total >> 8)) + body);
}

TEST_F(SidexisServiceTest, WritesTheXMessageFields)
{
    setStation(QStringLiteral("PRAXIS1"));
    Patient order = mueller();
    order.pregnancy = true;
    order.imagetype = QStringLiteral("OPG");
    order.hinweis = QStringLiteral("Bitte rasch");
    order.date = QDateTime(QDate(2025, 2, 1), QTime(10, 0));
    ASSERT_TRUE(run(m_service.sendPatientData(order, sidexis(inboxPath()))).isOk());

    const QList<QByteArray> all = messages();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(SidexisMessage::token(SidexisMessage::pieces(all.at(1))), 'X');
    // The date comes from the order, 01.02.2025, but the time beside it comes from the clock: the
    // order's own 10:00 is not written. Unlike the N message, this one starts with the clock's
    // epoch seconds and leaves out the doctor.
    const QList<QByteArray> expected{QByteArray::number(FixedNow.toSecsSinceEpoch()),
                                     "M\x81ller", "J\x81rgen", "04.07.1980", "4711", "W", "P", "OPG",
                                     "Bitte rasch", "PRAXIS1", "01.02.2025", "14:05:07",
                                     "\\\\PRAXIS1\\Velmora", "\\\\*\\SIDEXIS"};
    EXPECT_EQ(fields(all.at(1)), expected);
}

TEST_F(SidexisServiceTest, WritesEmptyFieldsTodayAndNonPregnancyForAnOrderWithoutOptionalData)
{
    setStation(QStringLiteral("S"));
    Patient order = mueller();
    order.birthday.reset();
    order.sex.reset();
    order.doctor.reset();
    ASSERT_TRUE(run(m_service.sendPatientData(order, sidexis(inboxPath()))).isOk());

    const QList<QByteArray> all = messages();
    ASSERT_EQ(all.size(), 2);
    const QList<QByteArray> patient{"M\x81ller", "J\x81rgen", "", "4711", "", "", "\\\\S\\Velmora", "\\\\*\\SIDEXIS"};
    EXPECT_EQ(fields(all.at(0)), patient);
    const QList<QByteArray> extended = fields(all.at(1));
    // This must hold before the fields are picked out below, because at() may not be called with
    // an index past the end.
    ASSERT_EQ(extended.size(), 14);
    EXPECT_EQ(extended.at(3), "");
    EXPECT_EQ(extended.at(5), "");
    EXPECT_EQ(extended.at(6), "N");
    EXPECT_EQ(extended.at(7), "");
    EXPECT_EQ(extended.at(8), "");
    // Without an order date the clock's day is written instead of an empty field.
    EXPECT_EQ(extended.at(10), "09.03.2025");
}

TEST_F(SidexisServiceTest, SenderUsesTheStationNameOrTheHostName)
{
    struct Case
    {
        const char *name;
        std::optional<QString> station;
        QString expectedStation;
    };
    // Only a station that is not set falls back to the host name. One that is set but empty is
    // used as it is, which gives the sender \\\Velmora with nothing between the backslashes.
    const Case cases[] = {
        {"station set", QStringLiteral("EMPFANG"), QStringLiteral("EMPFANG")},
        {"no station", std::nullopt, HostName::current()},
        {"empty station", QString(), QString()},
    };
    ASSERT_FALSE(HostName::current().isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Submissions are appended, so without removing the file the second case would find four
        // messages instead of two.
        QFile::remove(inboxPath());
        setStation(c.station);
        ASSERT_TRUE(run(m_service.sendPatientData(mueller(), sidexis(inboxPath()))).isOk());
        const QList<QByteArray> all = messages();
        ASSERT_EQ(all.size(), 2);
        const QByteArray sender = (QStringLiteral("\\\\") + c.expectedStation + QStringLiteral("\\Velmora")).toLatin1();
        EXPECT_EQ(fields(all.at(0)).at(6), sender);
        EXPECT_EQ(fields(all.at(1)).at(9), c.expectedStation.toLatin1());
        EXPECT_EQ(fields(all.at(1)).at(12), sender);
    }
}

TEST_F(SidexisServiceTest, CharactersWithoutACodePage850ByteBecomeQuestionMarks)
{
    setStation(QStringLiteral("S"));
    Patient order = mueller();
    // ő has no byte in code page 850, while ü has one. It is replaced by a single question mark,
    // so the field keeps its four characters.
    order.lastname = QStringLiteral("Erdő");
    ASSERT_TRUE(run(m_service.sendPatientData(order, sidexis(inboxPath()))).isOk());
    const QList<QByteArray> all = messages();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(fields(all.at(0)).at(0), "Erd?");
    EXPECT_EQ(fields(all.at(1)).at(1), "Erd?");
}

TEST_F(SidexisServiceTest, AppendsWithoutChangingWhatTheInboxHolds)
{
    setStation(QStringLiteral("S"));
    const QByteArray before("earlier content\r\n");
    {
        QFile file(inboxPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    ASSERT_TRUE(run(m_service.sendPatientData(mueller(), sidexis(inboxPath()))).isOk());
    Patient second = mueller();
    second.patid = QStringLiteral("4712");
    ASSERT_TRUE(run(m_service.sendPatientData(second, sidexis(inboxPath()))).isOk());

    const QByteArray data = inbox();
    ASSERT_TRUE(data.startsWith(before));
    QList<QByteArray> patids;
    QByteArray tokens;
    // The earlier content is not a framed message, so messages() would stop at offset 0. The loop
    // therefore starts behind it.
    qsizetype offset = before.size();
    while (SidexisMessage::isFramedAt(data, offset)) {
        const qsizetype length = SidexisMessage::declaredLength(data, offset);
        const QByteArray message = data.mid(offset, length);
        tokens.append(SidexisMessage::token(SidexisMessage::pieces(message)));
        // The token was appended just above, so the end of tokens tells the kind of the current
        // message. The patient number is field 3 in N and field 4 in X, where the epoch seconds
        // come first.
        patids.append(fields(message).at(tokens.endsWith('N') ? 3 : 4));
        offset += length;
    }
    EXPECT_EQ(offset, data.size());
    EXPECT_EQ(tokens, "NXNX");
    EXPECT_EQ(patids, (QList<QByteArray>{"4711", "4711", "4712", "4712"}));
}

TEST_F(SidexisServiceTest, FailsWithoutWritingWhenTheInboxIsNotConfiguredOrUnreachable)
{
    setStation(QStringLiteral("S"));
    struct Case
    {
        const char *name;
        std::optional<QString> inbox;
        ErrorCode code;
        QString message;
    };
    // A missing and an empty path are both refused as not configured. A path in a folder that does
    // not exist counts as configured and fails later as a send error that names the path; the
    // folder must not be created on the way.
    const Case cases[] = {
        {"missing", std::nullopt, ErrorCode::SidexisNotConfigured,
         QStringLiteral("SIDEXIS Eingang-Pfad nicht konfiguriert für System SIDEXIS")},
        {"empty", QString(), ErrorCode::SidexisNotConfigured,
         QStringLiteral("SIDEXIS Eingang-Pfad nicht konfiguriert für System SIDEXIS")},
        {"folder missing", m_dir.filePath(QStringLiteral("absent/inbox.dat")), ErrorCode::SidexisSendError, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void> result = run(m_service.sendPatientData(mueller(), sidexis(c.inbox)));
        ASSERT_TRUE(result.isErr());
        EXPECT_EQ(result.error().code(), c.code);
        if (!c.message.isEmpty())
            EXPECT_EQ(result.error().message(), c.message);
        else
            EXPECT_TRUE(result.error().message().contains(QStringLiteral("absent")));
    }
    EXPECT_FALSE(QFile::exists(inboxPath()));
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("absent"))).exists());
}

TEST_F(SidexisServiceTest, AMessageTooLongOrAFailedWriteIsLoggedAndReturnedAsSendError)
{
    setStation(QStringLiteral("S"));
    QStringList console;
    LogService::resetForTesting();
    LogService::setConsoleWriterForTesting([&console](const QString &line) { console.append(line); });
    ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
    Patient longName = mueller();
    // The name alone has as many characters as a whole message may have, so the message is too
    // long once framing and other fields are added. The long note affects just the X message,
    // which shows that X is built before N is written.
    longName.lastname = QString(SidexisMessage::MaximumLength, QLatin1Char('x'));
    Patient longNote = mueller();
    longNote.hinweis = QString(SidexisMessage::MaximumLength, QLatin1Char('x'));
    struct Case
    {
        const char *name;
        Patient order;
        QString inbox;
        QString text;
    };
    QList<Case> cases{
        {"patient message too long", longName, inboxPath(), QStringLiteral("Sidexis message of ")},
        {"order message too long", longNote, inboxPath(), QStringLiteral("Sidexis message of ")},
    };
    // Linux offers /dev/full, where writes fail as if the disk were full. Other platforms lack it,
    // so the case is added only where the device exists.
    if (QFile::exists(QStringLiteral("/dev/full")))
        cases.append({"inbox full", mueller(), QStringLiteral("/dev/full"), QStringLiteral("Cannot write /dev/full: ")});
    for (const Case &c : std::as_const(cases)) {
        SCOPED_TRACE(c.name);
        console.clear();
        const Result<void> result = run(m_service.sendPatientData(c.order, sidexis(c.inbox)));
        ASSERT_TRUE(result.isErr());
        const AppError &error = result.error();
        EXPECT_EQ(error.code(), ErrorCode::SidexisSendError);
        EXPECT_TRUE(error.message().startsWith(c.text)) << error.message().toStdString();
        EXPECT_EQ(describeException(error.cause()), error.message());
        // One failure gives one log entry, and its message appears on one console line. The list
        // is cleared before each submission, so the counts cover the current case alone.
        EXPECT_EQ(console.filter(QStringLiteral("SidexisService: Fehler beim Senden")).size(), 1)
            << console.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(console.filter(error.message()).size(), 1) << console.join(QLatin1Char('\n')).toStdString();
    }
    // A message that cannot be built is not half written.
    EXPECT_FALSE(QFile::exists(inboxPath()));
}

} // namespace
