/*
 * Checks the text SystemReachability::problem gives for a system, or nullopt when nothing is
 * wrong. The fixture lays out small program files and mailbox folders in a temporary folder, and
 * vdds() and sidexis() build systems that point into it. Most cases run through one table with the
 * real path checks; folder write rights are tested apart, once with an answer supplied by the test
 * and once with the real file system.
 */
#include "workflow/system_reachability.h"

#include "foundation/platform/path_checks.h"
#include "domain/entities/bvs_interface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

/// A practice's folders: exchange programs of a VDDS system and the mailbox folders of a
/// Sidexis system, in a temporary folder.
class SystemReachabilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // ".exe": Windows tells executables by their extension.
        for (const char *program : {"import.exe", "info.exe", "export.exe"})
            writeFile(QString::fromLatin1(program), true);
        // Exists but lacks the right to execute, so it tells "may not be run" apart from "is not
        // there".
        writeFile(QStringLiteral("notes.dat"), false);
        // A folder with a program's name: neither its existence nor its extension may be enough to
        // pass it as a program.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("folder.exe")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("mail/in")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("mail/out")));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Messages show paths with the platform's separators, so expected texts must be built with
    // this and not with path().
    QString native(const QString &relative) const { return QDir::toNativeSeparators(path(relative)); }

    void writeFile(const QString &relative, bool executable)
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        // Without this bit the file is not a program on Unix, even if its name ends in ".exe".
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeUser;
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    // Each path may be nullopt for "not registered" or an empty string; the table expects both to
    // be reported by the role's name. The last parameter is not called export because that is a
    // C++ keyword.
    System vdds(std::optional<QString> import, std::optional<QString> info, std::optional<QString> exportProgram) const
    {
        System system;
        system.pkUuid = QStringLiteral("s1");
        system.bvs = QStringLiteral("XRAY1");
        system.name = QStringLiteral("Röntgen 1");
        system.patdatimport = std::move(import);
        system.mmoinfexport = std::move(info);
        system.mmoexport = std::move(exportProgram);
        system.bvsInterface = QStringLiteral("VDDS");
        return system;
    }

    // Only the import and export fields are filled, as inbox and outbox; the info program stays
    // unset and must not be reported as missing. The interface can be passed in to try other
    // spellings.
    System sidexis(std::optional<QString> inbox, std::optional<QString> outbox,
                   QString interface = QString::fromLatin1(BvsInterface::Sidexis)) const
    {
        System system;
        system.pkUuid = QStringLiteral("s2");
        system.bvs = QStringLiteral("SIDEXIS");
        system.name = QStringLiteral("Sidexis");
        system.patdatimport = std::move(inbox);
        system.mmoexport = std::move(outbox);
        system.bvsInterface = interface;
        return system;
    }

    // Created anew with the fixture for each test and removed with it, so changed rights or files
    // do not reach the next test.
    QTemporaryDir m_dir;
};

TEST_F(SystemReachabilityTest, NamesTheFirstMissingProgramOrMailboxFolder)
{
    const QString import = path(QStringLiteral("import.exe"));
    const QString info = path(QStringLiteral("info.exe"));
    const QString exportProgram = path(QStringLiteral("export.exe"));
    const QString inbox = path(QStringLiteral("mail/in/inbox.dat"));   // the files need not exist
    const QString outbox = path(QStringLiteral("mail/out/outbox.dat"));
    struct Case
    {
        const char *description;
        System system;
        // The full expected text; nullopt means the system is reachable.
        std::optional<QString> problem;
    };
    // A VDDS path is reported whole, a mailbox by its folder: "mail/gone/inbox.dat" gives
    // "mail/gone". Where no path is set, the role is named instead, such as MMOEXPORT or
    // Ausgangspostfach. With both a.exe and b.exe missing, only a.exe is named, because the import
    // program is looked at before the export program.
    const Case cases[] = {
        {"VDDS, all three programs there", vdds(import, info, exportProgram), std::nullopt},
        {"VDDS, one program missing", vdds(import, path(QStringLiteral("gone.exe")), exportProgram),
         QStringLiteral("Programm fehlt: ") + native(QStringLiteral("gone.exe"))},
        {"VDDS, a program that may not be run", vdds(import, info, path(QStringLiteral("notes.dat"))),
         QStringLiteral("Programm fehlt: ") + native(QStringLiteral("notes.dat"))},
        {"VDDS, a folder in a program's place", vdds(path(QStringLiteral("folder.exe")), info, exportProgram),
         QStringLiteral("Programm fehlt: ") + native(QStringLiteral("folder.exe"))},
        {"VDDS, a program not registered", vdds(import, info, std::nullopt),
         QStringLiteral("Programm fehlt: MMOEXPORT")},
        {"VDDS, an empty program path", vdds(QString(), info, exportProgram),
         QStringLiteral("Programm fehlt: PATDATIMPORT")},
        {"VDDS, the first of two problems", vdds(path(QStringLiteral("a.exe")), info, path(QStringLiteral("b.exe"))),
         QStringLiteral("Programm fehlt: ") + native(QStringLiteral("a.exe"))},
        // The mailbox rule, not the program rule: the mailbox files are no programs.
        {"Sidexis, both folders there, no mailbox files", sidexis(inbox, outbox), std::nullopt},
        {"Sidexis stored in lower case", sidexis(inbox, outbox, QStringLiteral("slida")), std::nullopt},
        {"Sidexis, inbox folder missing", sidexis(path(QStringLiteral("mail/gone/inbox.dat")), outbox),
         QStringLiteral("Postfachordner fehlt: ") + native(QStringLiteral("mail/gone"))},
        {"Sidexis, outbox folder missing", sidexis(inbox, path(QStringLiteral("share/outbox.dat"))),
         QStringLiteral("Postfachordner fehlt: ") + native(QStringLiteral("share"))},
        {"Sidexis, no outbox set", sidexis(inbox, std::nullopt),
         QStringLiteral("Postfachordner fehlt: Ausgangspostfach")},
        {"Sidexis, no inbox set", sidexis(QString(), outbox), QStringLiteral("Postfachordner fehlt: Eingangspostfach")},
    };
    const PathChecks checks = PathChecks::local();
    for (const Case &c : cases) {
        // Adds the description to a failure, which would otherwise not show which row of the table
        // it came from.
        SCOPED_TRACE(c.description);
        EXPECT_EQ(SystemReachability::problem(c.system, checks), c.problem);
    }
}

TEST_F(SystemReachabilityTest, AnInboxFolderThatCannotBeWrittenIsNamedSoTheOutboxNeedsOnlyToExist)
{
    // Root may write anywhere, so the answer for the inbox folder is given here.
    const QString readOnly = path(QStringLiteral("mail/in"));
    const PathChecks local = PathChecks::local();
    // The first two answers come from the real file system. The third refuses exactly one folder,
    // compared as text, so the folder must be handed over in the form path() gives it.
    const PathChecks checks([local](const QString &file) { return local.isExecutableFile(file); },
                            [local](const QString &folder) { return local.isFolder(folder); },
                            [readOnly](const QString &folder) { return folder != readOnly; });

    // The inbox lies in the refused folder and the folder exists, so the problem is the missing
    // right to write and not a missing folder. Below, the two folders are swapped and the refusal
    // no longer matters.
    EXPECT_EQ(SystemReachability::problem(sidexis(path(QStringLiteral("mail/in/inbox.dat")),
                                                  path(QStringLiteral("mail/out/outbox.dat"))),
                                          checks),
              QStringLiteral("Postfachordner nicht beschreibbar: ") + native(QStringLiteral("mail/in")));
    // The outbox is only read: a read-only outbox folder is fine.
    EXPECT_EQ(SystemReachability::problem(sidexis(path(QStringLiteral("mail/out/inbox.dat")),
                                                  path(QStringLiteral("mail/in/outbox.dat"))),
                                          checks),
              std::nullopt);
}

TEST_F(SystemReachabilityTest, TheFileSystemTellsAReadOnlyFolder)
{
#ifdef Q_OS_UNIX
    // Root passes the permission bits, so the folder would count as writable and the expectation
    // below would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "this user may write read-only folders (root)";
    const QString folder = path(QStringLiteral("mail/in"));
    // Keeps read and execute, so the folder can still be entered and listed and only writing is
    // taken away.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(PathChecks::local().isWritableFolder(folder));
    // The counterpart: a check that refused every folder would pass the line above but fail here.
    EXPECT_TRUE(PathChecks::local().isWritableFolder(path(QStringLiteral("mail/out"))));
    // Gives the right to write back before the temporary folder is cleaned up.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#else
    GTEST_SKIP() << "folder rights are not looked up on Windows";
#endif
}

} // namespace
