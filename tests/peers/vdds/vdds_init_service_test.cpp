/*
 * Runs VddsInitService against a vdds_mmi.ini in the test's folder and checks what it leaves in
 * the file, the database and the log. A run first makes sure the program's own section and its
 * entry under [PVS] are there, then turns the systems listed under [BVS] into rows and removes
 * VDDS rows no longer listed, together with their orders and image files. Tests write a registry,
 * call initialize() and compare the results. Log output is caught line by line in m_console, and
 * entries() puts the boxes back together, so the order and level of messages can be checked too.
 */
#include "peers/vdds/vdds_init_service.h"

#include "foundation/log/file_output.h"
#include "foundation/log/log_printer.h"
#include "foundation/log/log_service.h"
#include "foundation/platform/data_layout.h"
#include "foundation/platform/vdds_registry_file.h"
#include "store/database/database_error.h"
#include "store/database/database_test.h"
#include "store/repositories/mmo_repository_impl.h"
#include "store/repositories/patient_repository_impl.h"
#include "store/repositories/system_repository_impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

// What VddsInitService writes for a registry it had to create.
const QByteArray MinimalRegistry = "[KALTMARK_QUILLON]\n"
                                   "NAME=quillon/ident\n"
                                   "STAGES=134\n"
                                   "VERSION=1.4\n"
                                   "\r\n"
                                   "[PVS]\n"
                                   "NAME1=KALTMARK_QUILLON\n";

// These are the same four lines that open MinimalRegistry. Rewritten files end their entries with
// LF but separate sections with a CR LF line, which is why the expected texts below join sections
// with "\r\n".
const QByteArray OwnSection = "[KALTMARK_QUILLON]\n"
                              "NAME=quillon/ident\n"
                              "STAGES=134\n"
                              "VERSION=1.4\n";

/// One log entry as the console showed it: level letter (D, I, W, E), message and the
/// whole box.
struct LoggedEntry
{
    QChar level;
    QString message;
    QStringList box;
};

// The emoji is looked up through LogPrinter instead of being repeated here. The question mark for
// an unknown text matters to entries(), which uses it to pass over box lines that are not the
// message line.
QChar levelOf(const QString &emoji)
{
    if (emoji == LogPrinter::emoji(LogLevel::Debug))
        return QLatin1Char('D');
    if (emoji == LogPrinter::emoji(LogLevel::Info))
        return QLatin1Char('I');
    if (emoji == LogPrinter::emoji(LogLevel::Warning))
        return QLatin1Char('W');
    if (emoji == LogPrinter::emoji(LogLevel::Error))
        return QLatin1Char('E');
    return QLatin1Char('?');
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class VddsInitServiceTest : public database_testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        LogService::resetForTesting();
        // The writer is set before initialize(), so lines logged from then on are collected in
        // m_console.
        LogService::setConsoleWriterForTesting([this](const QString &line) { m_console << line; });
        ASSERT_TRUE(run(LogService::initialize(m_dir.path())).isOk());
    }
    void TearDown() override { LogService::resetForTesting(); }

    QString registry() const { return m_dir.filePath(QStringLiteral("vdds_mmi.ini")); }

    void writeRegistry(const QByteArray &bytes)
    {
        // Opening with WriteOnly truncates, so a second call in the same test replaces the
        // registry and nothing of the earlier one is left.
        QFile file(registry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    /// Runs the service once; whether it found the registration missing and unwritable.
    bool initialize(const QString &path = {})
    {
        // An empty path stands for registry(). Each call builds a new service, so a second run
        // knows about the first only through the file and the database.
        VddsInitService service(path.isEmpty() ? registry() : path, m_systems, m_patients, m_images);
        run(service.initialize());
        return service.isRegistrationUnwritten();
    }

    /// The one warning about the registry that could not be written: a single message line
    /// naming the file and the reason, and no stack.
    void expectUnwrittenWarning(const QString &path) const
    {
        const QList<LoggedEntry> all = entries();
        const auto warning = std::find_if(all.cbegin(), all.cend(), [](const LoggedEntry &entry) {
            return entry.message.startsWith(QStringLiteral("VddsInitService: could not write"));
        });
        ASSERT_NE(warning, all.cend()) << logged().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(warning->level, QLatin1Char('W'));
        // The path is followed by an opening bracket, which proves that a reason comes after the
        // file name.
        EXPECT_TRUE(warning->message.startsWith(QStringLiteral("VddsInitService: could not write ") + path
                                                + QStringLiteral(" (")))
            << warning->message.toStdString();
        const std::string box = warning->box.join(QLatin1Char('\n')).toStdString();
        // Stack frames are printed as lines starting with "│ #". An expected condition such as a
        // read-only registry should not carry a stack, unlike the read failure tested further
        // down.
        EXPECT_TRUE(warning->box.filter(QStringLiteral("│ #")).isEmpty()) << box;
        // Top border, time, separator, message, bottom border: nothing above the time.
        EXPECT_EQ(warning->box.size(), 5) << box;
        // The search above stops at the first match, so the entries are counted as well, to rule
        // out a second warning about the same write.
        const auto aboutWriting = [](const LoggedEntry &entry) {
            return entry.message.contains(QStringLiteral("could not write"));
        };
        EXPECT_EQ(std::count_if(all.cbegin(), all.cend(), aboutWriting), 1);
    }

    /// The service's log entries, in order.
    QList<LoggedEntry> entries() const
    {
        // A box starts at the line with "┌" and is complete at the one with "└". Lines are
        // gathered in between, and the first one that begins with a known level emoji supplies
        // level and message; time and stack lines give a question mark and are only kept in the
        // box.
        QList<LoggedEntry> result;
        LoggedEntry current;
        for (const QString &colouredLine : m_console) {
            const QString line = FileOutput::stripAnsi(colouredLine);
            if (line.startsWith(QStringLiteral("┌")))
                current = LoggedEntry();
            current.box << line;
            if (line.startsWith(QStringLiteral("│ ")) && current.level.isNull()) {
                // The search starts behind the leading "│ ", and the emoji is whatever stands
                // before the next space, since it may take more than one QChar. With a one-unit
                // emoji the space is at 3, the emoji is sliced(2, 1) and the message starts at 4.
                // No space gives -1, which the check below turns into a question mark.
                const qsizetype space = line.indexOf(QLatin1Char(' '), 2);
                const QChar level = space > 2 ? levelOf(line.sliced(2, space - 2)) : QLatin1Char('?');
                if (level != QLatin1Char('?')) {
                    current.level = level;
                    current.message = line.sliced(space + 1);
                }
            }
            // Other parts of the program log to the same console, so a finished box counts only if
            // its message carries the service's prefix.
            if (line.startsWith(QStringLiteral("└")) && current.message.startsWith(QStringLiteral("VddsInitService:")))
                result << current;
        }
        return result;
    }

    /// "LEVEL message" for every entry of the service, in order.
    QStringList logged() const
    {
        QStringList lines;
        for (const LoggedEntry &entry : entries())
            lines << entry.level + QLatin1Char(' ') + entry.message;
        return lines;
    }

    QString notFoundLine(const QString &path) const
    {
        return QStringLiteral("W VddsInitService: ") + path
            + QStringLiteral(" not found \u2014 creating minimal registration");
    }
    QString updatedLine() const
    {
        return QStringLiteral("I VddsInitService: updated ") + registry()
            + QStringLiteral(" with KALTMARK_QUILLON registration");
    }
    static QString noBvsLine()
    {
        // The message holds the bare file name and not the path, so it is the same for a registry
        // in another folder.
        return QStringLiteral("W VddsInitService: [BVS] section missing or empty in vdds_mmi.ini");
    }

    QList<System> systems() { return run(m_systems.getAll()); }
    QStringList bvsNames()
    {
        QStringList names;
        for (const System &system : systems())
            names << system.bvs;
        // Sorted, so that the tests do not depend on the order in which the repository returns
        // rows.
        names.sort();
        return names;
    }
    std::optional<System> system(const QString &bvs) { return run(m_systems.getByBvs(bvs)); }

    void addSystemRow(const QString &bvs, std::optional<QString> interface)
    {
        PartialSystem row;
        // The readable key lets a test tell a row it added, such as sys-KNOWN, from one the
        // service created with a random UUID.
        row.pkUuid = QStringLiteral("sys-") + bvs;
        row.bvs = bvs;
        row.name = bvs;
        row.bvsInterface = std::move(interface);
        run(m_systems.upsert(row));
    }
    QStringList addOrders(const QString &bvs, int count)
    {
        // Patient numbers are numbered per system, for example GONE-0 and GONE-1, so the orders
        // differ. The keys returned are in order of creation.
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys.append(run(m_patients.create(NewPatient{.bvs = bvs,
                                                         .patid = QStringLiteral("%1-%2").arg(bvs).arg(i),
                                                         .lastname = QStringLiteral("Muster"),
                                                         .firstname = QStringLiteral("Erika")})));
        return keys;
    }
    /// An exported image of the order: a file in the store and its row. Returns the path.
    QString addImageFile(const QString &order)
    {
        // The order's key names the file, so images of different orders do not collide; a second
        // image for one order would overwrite the first. The content is not a real picture, as
        // only the file's existence is checked.
        const QString path = m_dir.filePath(order + QStringLiteral(".png"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        PartialMmo image;
        image.patientUuid = order;
        image.mmoid = QStringLiteral("IMG");
        image.filePath = path;
        run(m_images.create(image));
        return path;
    }
    qint64 ordersOf(const QString &bvs)
    {
        // The rows are counted over a raw connection, so the figure does not depend on the
        // repository whose effect is being checked.
        const QString sql = QStringLiteral("SELECT count(*) FROM patients WHERE bvs = '%1'").arg(bvs);
        return database_testing::RawConnection(m_path).integer(sql.toUtf8().constData());
    }

    QStringList m_console;
    PatientRepositoryImpl m_patients{&db().patientDao()};
    SystemRepositoryImpl m_systems{&db().systemDao()};
    MmoRepositoryImpl m_images{&db().mmoDao()};
};

TEST_F(VddsInitServiceTest, MissingRegistryIsCreatedWithTheOwnEntriesOnly)
{
    // A VDDS row that the new registry does not list. It would be a candidate for removal if a
    // missing [BVS] section were taken for an empty list.
    addSystemRow(QStringLiteral("OLD"), QStringLiteral("VDDS"));
    ASSERT_FALSE(QFile::exists(registry()));

    // False because the registration was missing but could be written.
    EXPECT_FALSE(initialize());

    EXPECT_EQ(readBytes(registry()), MinimalRegistry);
    EXPECT_EQ(logged(), QStringList({notFoundLine(registry()),
                                     updatedLine(),
                                     noBvsLine()}));
    // Without a [BVS] section nothing is taken for stale.
    EXPECT_EQ(bvsNames(), QStringList({QStringLiteral("OLD")}));
}

TEST_F(VddsInitServiceTest, RegistrationAddsOrCorrectsOnlyWhatIsMissingOrWrong)
{
    struct Case
    {
        const char *name;
        QByteArray before;
        QByteArray after;
    };
    // With NAME1 and NAME3 taken, the entry becomes NAME2, the lowest free number. An entry under
    // plain NAME already counts as listed, so no NAME1 is added. Section and key names come out in
    // upper case and comments are lost when the file is rewritten. Listing ignores case, but
    // values do not: Quillon/Ident is corrected in place, EXTRA stays, and the missing STAGES goes
    // to the end.
    const Case cases[] = {
        {"free number between two others",
         "; practice programs\n[PVS]\nNAME1=OTHER_A\nNAME3=OTHER_C\n\n[OTHER_A]\nNAME=a\n",
         "[PVS]\nNAME1=OTHER_A\nNAME3=OTHER_C\nNAME2=KALTMARK_QUILLON\n\r\n[OTHER_A]\nNAME=a\n\r\n" + OwnSection},
        {"empty [PVS] section", "[PVS]\n", "[PVS]\nNAME1=KALTMARK_QUILLON\n\r\n" + OwnSection},
        {"no [PVS] section, own section present", OwnSection, OwnSection + "\r\n[PVS]\nNAME1=KALTMARK_QUILLON\n"},
        {"listed under a non-numbered key only", "[PVS]\nNAME=KALTMARK_QUILLON\n",
         "[PVS]\nNAME=KALTMARK_QUILLON\n\r\n" + OwnSection},
        {"older version, already listed",
         "[kaltmark_quillon]\nname=quillon/ident\nstages=134\nversion=1.3\n[PVS]\nNAME2=KALTMARK_QUILLON\n",
         OwnSection + "\r\n[PVS]\nNAME2=KALTMARK_QUILLON\n"},
        {"values differing in case or missing, already listed",
         "[PVS]\nNAME1=Kaltmark_Quillon\n[KALTMARK_QUILLON]\nVERSION=1.4\nNAME=Quillon/Ident\nEXTRA=kept\n",
         "[PVS]\nNAME1=Kaltmark_Quillon\n\r\n[KALTMARK_QUILLON]\nVERSION=1.4\nNAME=quillon/ident\nEXTRA=kept\n"
         "STAGES=134\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so log lines of the case before would otherwise be compared
        // again.
        m_console.clear();
        writeRegistry(c.before);

        initialize();

        EXPECT_EQ(readBytes(registry()), c.after);
        EXPECT_EQ(logged(), QStringList({updatedLine(), noBvsLine()}));
    }
}

// ÿ and µ have upper cases outside ISO 8859-1; names holding them must not keep the
// registration from being written back.
TEST_F(VddsInitServiceTest, NamesWithoutLatin1UpperCaseAreRegisteredAndListed)
{
    writeRegistry("[BVS]\nNAME1=r\xF6ntgen\xFF\n\n[R\xD6NTGEN\xFF]\nNAME=R\xF6ntgen\n\n[PVS]\nNAME1=OTHER\n\n"
                  "[Ger\xE4t \xB5]\nx=1\n");

    initialize();

    // Section names are upper-cased where Latin-1 has the letter, so ä turns into Ä, while ÿ and µ
    // stay as they are. The key x becomes X, but values such as röntgen keep their case.
    EXPECT_EQ(readBytes(registry()), "[BVS]\nNAME1=r\xF6ntgen\xFF\n\r\n[R\xD6NTGEN\xFF]\nNAME=R\xF6ntgen\n\r\n[PVS]\nNAME1=OTHER\n"
                                     "NAME2=KALTMARK_QUILLON\n\r\n[GER\xC4T \xB5]\nX=1\n\r\n"
                                     + OwnSection);
    // The name is listed as röntgenÿ, yet the row is keyed by the upper-case form, which matches
    // the section. The display name comes from the section's NAME entry and keeps its case.
    const QString bvs = QStringLiteral("R\u00D6NTGEN\u00FF");
    EXPECT_EQ(logged(), QStringList({updatedLine(), QStringLiteral("I VddsInitService: synced BVS=") + bvs}));
    const std::optional<System> row = system(bvs);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->name, QStringLiteral("R\u00F6ntgen"));
}

TEST_F(VddsInitServiceTest, CompleteRegistrationLeavesTheFileUntouched)
{
    // The comments and the LF blank line would not survive a rewrite, so equal bytes mean the file
    // was not written back. The lower-case entry under NAME5 is enough to count as listed.
    const QByteArray before = "; written by hand\n"
                              "[PVS]\n"
                              "NAME1=OTHER\n"
                              "NAME5=kaltmark_quillon\n"
                              "\n"
                              "[KALTMARK_QUILLON]\n"
                              "; our own entries\n"
                              "NAME=quillon/ident\n"
                              "STAGES=134\n"
                              "VERSION=1.4\n";
    writeRegistry(before);
    // An old modification time also reveals a rewrite that happens to produce the same bytes.
    const QDateTime past = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    {
        QFile file(registry());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    EXPECT_FALSE(initialize());

    EXPECT_EQ(readBytes(registry()), before);
    EXPECT_EQ(QFileInfo(registry()).lastModified().toUTC(), past);
    EXPECT_EQ(logged(), QStringList({noBvsLine()}));
}

TEST_F(VddsInitServiceTest, ListedImagingSystemsBecomeVddsRows)
{
    struct Case
    {
        const char *name;
        QByteArray listed;
        QByteArray section;
        System expected;
    };
    // Wraps a literal as a set optional, so that an empty string and a path that is absent remain
    // different in the expected rows.
    const auto text = [](const char *value) { return std::optional<QString>(QString::fromLatin1(value)); };
    // Slashes become backslashes only if the path's own _OS entry is exactly 3. In MIXED the
    // values 03 and 33 leave their paths alone, while D:/e/f with 3 becomes D:\e\f. An empty path
    // is stored as absent, but an empty MMOEXPORT_OS as an empty string. Without a NAME the
    // system's listed name is used.
    const Case cases[] = {
        {"listed in lower case, paths for Windows", "sidexis_x",
         "[SIDEXIS_X]\nNAME=Sidexis X\nPATDATIMPORT=C:/Prog/SX/import.exe\nPATDATIMPORT_OS=3\n"
         "MMOINFEXPORT=C:/Prog/SX/info.exe\nMMOINFEXPORT_OS=3\nMMOEXPORT=//server/share/SX/export.exe\n"
         "MMOEXPORT_OS=3\n",
         {.bvs = QStringLiteral("SIDEXIS_X"), .name = QStringLiteral("Sidexis X"),
          .patdatimport = text("C:\\Prog\\SX\\import.exe"), .mmoinfexport = text("C:\\Prog\\SX\\info.exe"),
          .mmoexport = text("\\\\server\\share\\SX\\export.exe"), .mmoexportOs = text("3")}},
        {"paths of another system kept", "UNIXBVS",
         "[UNIXBVS]\nNAME=Unix\nPATDATIMPORT=/opt/bvs/import\nPATDATIMPORT_OS=1\nMMOINFEXPORT=/opt/bvs/info\n"
         "MMOEXPORT=/opt/bvs/export\nMMOEXPORT_OS=1\n",
         {.bvs = QStringLiteral("UNIXBVS"), .name = QStringLiteral("Unix"), .patdatimport = text("/opt/bvs/import"),
          .mmoinfexport = text("/opt/bvs/info"), .mmoexport = text("/opt/bvs/export"), .mmoexportOs = text("1")}},
        {"_OS other than exactly 3, mixed separators", "MIXED",
         "[MIXED]\nNAME=Mixed\nPATDATIMPORT=C:\\a/b\nPATDATIMPORT_OS=03\nMMOINFEXPORT=C:/c\nMMOINFEXPORT_OS=33\n"
         "MMOEXPORT=D:/e/f\nMMOEXPORT_OS=3\n",
         {.bvs = QStringLiteral("MIXED"), .name = QStringLiteral("Mixed"), .patdatimport = text("C:\\a/b"),
          .mmoinfexport = text("C:/c"), .mmoexport = text("D:\\e\\f"), .mmoexportOs = text("3")}},
        {"no name, empty and missing paths", "BARE",
         "[BARE]\nPATDATIMPORT=C:/bare/import.exe\nMMOINFEXPORT=\nMMOINFEXPORT_OS=3\nMMOEXPORT_OS=\n",
         {.bvs = QStringLiteral("BARE"), .name = QStringLiteral("BARE"), .patdatimport = text("C:/bare/import.exe"),
          .mmoexportOs = text("")}},
        {"no _OS keys at all", "PLAIN", "[PLAIN]\nNAME=Plain\nMMOEXPORT=C:/plain/export.exe\n",
         {.bvs = QStringLiteral("PLAIN"), .name = QStringLiteral("Plain"),
          .mmoexport = text("C:/plain/export.exe")}},
    };

    QByteArray file = "[BVS]\n";
    // The systems are numbered in the order of the cases, and the log is expected to report them
    // in that order. The first one is listed in lower case but has an upper-case section, so
    // matching must ignore case.
    int number = 1;
    for (const Case &c : cases)
        file += "NAME" + QByteArray::number(number++) + "=" + c.listed + "\n";
    for (const Case &c : cases)
        file += c.section;
    writeRegistry(OwnSection + "[PVS]\nNAME1=KALTMARK_QUILLON\n" + file);

    initialize();

    QStringList expectedLog;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectedLog << QStringLiteral("I VddsInitService: synced BVS=") + c.expected.bvs;
        const std::optional<System> row = system(c.expected.bvs);
        ASSERT_TRUE(row.has_value());
        // A new row gets a random UUID. Turning it back into text and comparing also fixes its
        // form: lower case and without braces.
        const QUuid key = QUuid::fromString(row->pkUuid);
        EXPECT_EQ(key.version(), QUuid::Random);
        EXPECT_EQ(key.toString(QUuid::WithoutBraces), row->pkUuid);
        System expected = c.expected;
        // The random key cannot be foretold, so it is taken from the row. The rest of the system
        // is then compared as a whole, which also catches a field that should have stayed unset.
        expected.pkUuid = row->pkUuid;
        expected.bvsInterface = QStringLiteral("VDDS");
        EXPECT_EQ(*row, expected);
    }
    EXPECT_EQ(systems().size(), qsizetype(std::size(cases)));
    EXPECT_EQ(logged(), expectedLog);
}

TEST_F(VddsInitServiceTest, SecondRunKeepsKeyAndHiddenFlagAndTakesNewValues)
{
    // A row without an interface that the registry lists: the service is to adopt it and set VDDS
    // instead of adding a second row under a new key.
    addSystemRow(QStringLiteral("KNOWN"), std::nullopt);
    const QByteArray head = OwnSection + "[PVS]\nNAME1=KALTMARK_QUILLON\n[BVS]\nNAME1=KNOWN\nNAME2=NEW\n";
    writeRegistry(head + "[KNOWN]\nNAME=Known\n[NEW]\nNAME=New\nMMOEXPORT=C:/new/v1.exe\n");
    initialize();
    const std::optional<System> first = system(QStringLiteral("NEW"));
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->hidden);
    EXPECT_EQ(system(QStringLiteral("KNOWN"))->pkUuid, QStringLiteral("sys-KNOWN"));
    EXPECT_EQ(system(QStringLiteral("KNOWN"))->bvsInterface, QStringLiteral("VDDS"));

    // Both rows are hidden between the runs. The registry says nothing about hiding, so the next
    // run must update name and path without resetting the flag.
    run(db().systemDao().setHidden(first->pkUuid, true));
    run(db().systemDao().setHidden(QStringLiteral("sys-KNOWN"), true));
    writeRegistry(head + "[KNOWN]\nNAME=Known 2\n[NEW]\nNAME=New 2\nMMOEXPORT=C:/new/v2.exe\nMMOEXPORT_OS=3\n");
    initialize();

    const std::optional<System> second = system(QStringLiteral("NEW"));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->pkUuid, first->pkUuid);
    EXPECT_TRUE(second->hidden);
    EXPECT_EQ(second->name, QStringLiteral("New 2"));
    // The second registry adds MMOEXPORT_OS=3, so the new path is stored with backslashes as well.
    EXPECT_EQ(second->mmoexport, QStringLiteral("C:\\new\\v2.exe"));
    const std::optional<System> known = system(QStringLiteral("KNOWN"));
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->pkUuid, QStringLiteral("sys-KNOWN"));
    EXPECT_TRUE(known->hidden);
    EXPECT_EQ(known->name, QStringLiteral("Known 2"));
    EXPECT_EQ(systems().size(), 2);
}

TEST_F(VddsInitServiceTest, UnlistedVddsSystemsGoWithTheirOrdersOthersStay)
{
    addSystemRow(QStringLiteral("LISTED"), QStringLiteral("VDDS"));
    addSystemRow(QStringLiteral("GONE"), QStringLiteral("VDDS"));
    addSystemRow(QStringLiteral("NOSECTION"), QStringLiteral("VDDS"));
    addSystemRow(QStringLiteral("EMPTY"), QStringLiteral("VDDS"));
    addSystemRow(QStringLiteral("SIDEXIS"), QStringLiteral("SLIDA"));
    addSystemRow(QStringLiteral("MANUAL"), std::nullopt);
    addSystemRow(QStringLiteral("LOWER"), QStringLiteral("vdds"));
    const QString keptImage = addImageFile(addOrders(QStringLiteral("LISTED"), 1).first());
    // GONE has two orders and the image belongs to the last, so the clean-up has to look beyond
    // the first order.
    const QString goneImage = addImageFile(addOrders(QStringLiteral("GONE"), 2).last());
    addOrders(QStringLiteral("NOSECTION"), 1);
    addOrders(QStringLiteral("SIDEXIS"), 3);
    addOrders(QStringLiteral("MANUAL"), 1);
    addOrders(QStringLiteral("LOWER"), 1);
    // NOSECTION is listed but has no section of its own, so it does not count as listed.
    writeRegistry(OwnSection
                  + "[PVS]\nNAME1=KALTMARK_QUILLON\n[BVS]\nNAME1=NOSECTION\nNAME2=LISTED\n[LISTED]\nNAME=Listed\n");

    initialize();

    EXPECT_EQ(bvsNames(), QStringList({QStringLiteral("LISTED"), QStringLiteral("LOWER"), QStringLiteral("MANUAL"),
                                       QStringLiteral("SIDEXIS")}));
    EXPECT_EQ(ordersOf(QStringLiteral("LISTED")), 1);
    EXPECT_EQ(ordersOf(QStringLiteral("GONE")), 0);
    EXPECT_EQ(ordersOf(QStringLiteral("NOSECTION")), 0);
    EXPECT_EQ(ordersOf(QStringLiteral("SIDEXIS")), 3);
    EXPECT_EQ(ordersOf(QStringLiteral("MANUAL")), 1);
    EXPECT_EQ(ordersOf(QStringLiteral("LOWER")), 1);
    // The removed orders' image files go with them; nothing else would find them later.
    EXPECT_FALSE(QFile::exists(goneImage));
    EXPECT_TRUE(QFile::exists(keptImage));

    // The removals are sorted because their order among themselves is not fixed here. EMPTY shows
    // that a system without orders is still removed and reported with a count of 0.
    QStringList removals = logged().filter(QStringLiteral("removed stale"));
    removals.sort();
    EXPECT_EQ(removals, QStringList({QStringLiteral("W VddsInitService: removed stale BVS=EMPTY (deleted 0 patient(s))"),
                                     QStringLiteral("W VddsInitService: removed stale BVS=GONE (deleted 2 patient(s))"),
                                     QStringLiteral("W VddsInitService: removed stale BVS=NOSECTION (deleted 1 "
                                                    "patient(s))")}));
    // Listed systems are synced before stale ones are removed. Four entries in all, one sync and
    // three removals, also mean that the listed name without a section gets no message of its own
    // beyond its removal.
    EXPECT_EQ(logged().first(), QStringLiteral("I VddsInitService: synced BVS=LISTED"));
    EXPECT_EQ(logged().size(), 4);
}

TEST_F(VddsInitServiceTest, OwnProgramsListedAsImagingSystemsNeverBecomeRows)
{
    // The first name is listed in lower case and has a complete section, so it would become a row
    // if the comparison with the own program names depended on case. XRAY shows that discovery
    // goes on after the names passed over.
    writeRegistry(OwnSection
                  + "[PVS]\nNAME1=KALTMARK_QUILLON\n[BVS]\nNAME1=kaltmark_scripta\nNAME2=KALTMARK_QUILLON\nNAME3=XRAY\n"
                    "[KALTMARK_SCRIPTA]\nNAME=Scripta\nMMOEXPORT=C:/scripta.exe\n[XRAY]\nNAME=X-Ray\n");

    initialize();

    EXPECT_EQ(bvsNames(), QStringList({QStringLiteral("XRAY")}));
    EXPECT_EQ(logged(), QStringList({QStringLiteral("I VddsInitService: synced BVS=XRAY")}));
}

TEST_F(VddsInitServiceTest, UnreadableRegistryStopsBeforeRegistrationAndDiscovery)
{
    // This row must survive: a registry that cannot be read must not be treated as one that lists
    // no systems, or its orders would be deleted with it.
    addSystemRow(QStringLiteral("OLD"), QStringLiteral("VDDS"));
    // A directory cannot be read as a file, not even by root.
    ASSERT_TRUE(QDir().mkpath(registry()));

    initialize();

    EXPECT_TRUE(QFileInfo(registry()).isDir());
    // Nothing may have been put into the directory, hidden entries included.
    EXPECT_TRUE(QDir(registry()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    // The trailing wildcard would also find a temporary or backup file left beside the registry.
    const QStringList besides = QDir(m_dir.path()).entryList({QStringLiteral("vdds_mmi.ini*")},
                                                             QDir::AllEntries | QDir::Hidden | QDir::System);
    EXPECT_EQ(besides, QStringList({QStringLiteral("vdds_mmi.ini")}));
    EXPECT_EQ(bvsNames(), QStringList({QStringLiteral("OLD")}));

    const QList<LoggedEntry> logged = entries();
    // A single entry means the run ended at the read error: neither the not-found warning nor the
    // one about [BVS] followed.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().level, QLatin1Char('E'));
    EXPECT_EQ(logged.first().message, QStringLiteral("VddsInitService: could not read ") + registry());
    const QStringList &box = logged.first().box;
    // The path has to appear on a line other than the message line, so the box also shows the
    // cause. The stack frame looked for next sets this error apart from the unwritten warning,
    // which has none.
    EXPECT_TRUE(std::any_of(box.cbegin(), box.cend(), [this](const QString &line) {
        return !line.contains(QLatin1String("VddsInitService:")) && line.contains(registry());
    })) << box.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(box.filter(QStringLiteral("│ #0 ")).isEmpty()) << box.join(QLatin1Char('\n')).toStdString();
}

TEST_F(VddsInitServiceTest, UnwritableRegistryIsLoggedAndDiscoveryStillRuns)
{
    addSystemRow(QStringLiteral("OLD"), QStringLiteral("VDDS"));
    // The folder does not exist, so nothing can be written there, not even by root.
    const QString path = m_dir.filePath(QStringLiteral("missing/vdds_mmi.ini"));

    // True tells the caller that the registration is missing and could not be written.
    EXPECT_TRUE(initialize(path));

    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(bvsNames(), QStringList({QStringLiteral("OLD")}));
    const QStringList lines = logged();
    // The expected entries are not found, could not write, and no [BVS] section. The last one
    // shows that discovery ran after the failed write; the size is asserted first because the
    // lines are then read by index.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.at(0), notFoundLine(path));
    EXPECT_EQ(lines.at(2), noBvsLine());
    expectUnwrittenWarning(path);
    EXPECT_TRUE(entries().at(1).message.contains(QStringLiteral("Cannot open file"))) << lines.at(1).toStdString();
}

TEST_F(VddsInitServiceTest, AReadOnlyRegistryWithCrLfLinesIsLeftWholeAndItsSystemsAreStillListed)
{
    // As C:\Windows\vdds_mmi.ini is for a user without administrator rights: readable, not
    // writable, written by Windows programs with CR LF line ends.
    const QByteArray before = "[BVS]\r\nNAME1=XRAY\r\n[XRAY]\r\nNAME=X-Ray\r\n"
                              "MMOEXPORT=C:\\Program Files\\X Ray\\export.exe\r\n";
    // The registry lacks the own section and the [PVS] entry, so the service has a reason to write
    // and the read-only file really comes into play.
    writeRegistry(before);
    ASSERT_TRUE(QFile::setPermissions(registry(), QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                                        | QFileDevice::ReadOther));
    const auto writable = [this] {
        QFile file(registry());
        // Append keeps this trial from emptying the file, which WriteOnly alone would do. Opening
        // is tried because root is not bound by the permission bits, and the test would prove
        // nothing there.
        return file.open(QIODevice::WriteOnly | QIODevice::Append);
    };
    if (writable()) {
        QFile::setPermissions(registry(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "this user may write read-only files (root)";
    }
    // Nor may anything be created beside it.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const bool unwritten = initialize();

    // The folder gets its write permission back before the results are checked, so it can be
    // cleaned up even if an assertion below ends the test.
    ASSERT_TRUE(
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_TRUE(unwritten);
    // The content is compared byte for byte, so the CR LF line ends must survive too. The system
    // is still found through such lines, with no stray CR in its name.
    EXPECT_EQ(readBytes(registry()), before);
    EXPECT_EQ(bvsNames(), QStringList({QStringLiteral("XRAY")}));
    expectUnwrittenWarning(registry());
    // No temporary file may remain beside the registry after the failed write.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("vdds_mmi.ini*")}, QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("vdds_mmi.ini")}));
    QFile::setPermissions(registry(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(VddsInitServiceTest, DatabaseFailureReachesTheCaller)
{
    // The registration is complete, so no file needs writing and the run gets as far as storing
    // XRAY.
    writeRegistry(OwnSection + "[PVS]\nNAME1=KALTMARK_QUILLON\n[BVS]\nNAME1=XRAY\n[XRAY]\nNAME=X-Ray\n");
    // The schema exists once the program has used the database.
    ASSERT_TRUE(systems().isEmpty());
    // The table is dropped over a second connection, behind the back of the repositories, so their
    // next access to systems fails.
    ASSERT_EQ(database_testing::RawConnection(m_path).exec("DROP TABLE systems"), SQLITE_OK);

    VddsInitService service(registry(), m_systems, m_patients, m_images);
    // A file problem is logged and survived, but a database error is not swallowed: it leaves
    // initialize() as an exception, and the caller has to deal with it.
    EXPECT_THROW(run(service.initialize()), DatabaseError);
}
