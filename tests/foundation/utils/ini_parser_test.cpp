/*
 * Covers the INI dialect end to end: parsing text, writing it, converting to and from ISO 8859-1
 * bytes, and reading and writing files. Small helpers build expected documents from nested lists
 * and handle raw file bytes outside the parser. Parsing upper-cases section and key names, while
 * writing upper-cases section names alone, so round trips hold for documents whose names are
 * already in upper case. File operations return tasks, which runTask() carries out to get their
 * Result; a failed open carries the original exception as cause, a refused character does not.
 */
#include "foundation/utils/ini_parser.h"

#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using SectionList = std::vector<std::pair<QString, IniDocument::Entries>>;

IniDocument documentOf(const SectionList &sections)
{
    IniDocument document;
    for (const auto &[name, entries] : sections) {
        // Adding the section first keeps one without keys, for which setValue() would never run.
        document.addSection(name);
        for (const auto &[key, value] : entries)
            document.setValue(name, key, value);
    }
    return document;
}

// Text for failure messages. Writing upper-cases section names, so two documents differing just in
// the case of a section name look alike here.
std::string describe(const IniDocument &document)
{
    return IniParser::write(document).toStdString();
}

// Returns empty bytes when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// WriteOnly truncates an existing file, so nothing of its earlier content remains.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The path of the std::filesystem::filesystem_error carried as cause, or none.
std::optional<std::filesystem::path> fileSystemCausePath(const AppError &error)
{
    // Rethrowing a null exception_ptr is undefined, so an error without a cause has to leave here.
    if (!error.cause())
        return std::nullopt;
    try {
        // An exception_ptr hides its type; throwing it again lets the catch clauses pick out a
        // file system error. Any other type is swallowed and ends in nullopt.
        std::rethrow_exception(error.cause());
    } catch (const std::filesystem::filesystem_error &failure) {
        return failure.path1();
    } catch (...) {
    }
    return std::nullopt;
}

// A line counts as a header when, once trimmed, it starts with "[" and ends with "]". "[B] ;c"
// fails that, so in "[A]\nX=1\n[B] ;c\nY=2\n" the key Y lands in A. Without an earlier section
// such keys are dropped.
TEST(IniParserTest, ParsesTheDialect)
{
    // Expected lists are in document order: "[A]\nX=1\nY=2\nx=3\n" gives X=3 before Y=2, because x
    // is upper-cased to X and replaces the value where it first stood.
    struct Case
    {
        const char *name;
        QString text;
        SectionList expected;
    };
    // The texts are already decoded, so a UTF-8 byte-order mark appears as three Latin-1
    // characters. They keep the first line from starting with "[", so no section is open yet and
    // X=1 is dropped; storing starts at [B].
    const std::vector<Case> cases{
        {"trimmed and upper-cased names, CR LF lines", QStringLiteral("[Patient]\r\npatid = 123 \r\n"),
         {{QStringLiteral("PATIENT"), {{QStringLiteral("PATID"), QStringLiteral("123")}}}}},
        {"value split at the first equals sign only", QStringLiteral("[A]\nname=a=b\n"),
         {{QStringLiteral("A"), {{QStringLiteral("NAME"), QStringLiteral("a=b")}}}}},
        {"key before any header, leading equals and no equals are ignored",
         QStringLiteral("X=0\n[S]\n=1\nno equals here\nK=v\n"),
         {{QStringLiteral("S"), {{QStringLiteral("K"), QStringLiteral("v")}}}}},
        {"repeated header continues the earlier section", QStringLiteral("[A]\nX=1\n[a]\nY=2"),
         {{QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("1")}, {QStringLiteral("Y"), QStringLiteral("2")}}}}},
        {"repeated key replaces the value in its first place", QStringLiteral("[A]\nX=1\nY=2\nx=3\n"),
         {{QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("3")}, {QStringLiteral("Y"), QStringLiteral("2")}}}}},
        {"header with a trailing comment is no header", QStringLiteral("[A]\nX=1\n[B] ;c\nY=2\n"),
         {{QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("1")}, {QStringLiteral("Y"), QStringLiteral("2")}}}}},
        {"keys after a commented header without earlier section are dropped", QStringLiteral("[B] ;c\nY=2\n"), {}},
        {"only a leading semicolon starts a comment", QStringLiteral("[A]\n;X=1\n  ; Z=9\nY=1 ;c\n"),
         {{QStringLiteral("A"), {{QStringLiteral("Y"), QStringLiteral("1 ;c")}}}}},
        {"a byte-order mark hides the first header", QStringLiteral("\u00EF\u00BB\u00BF[A]\nX=1\n[B]\nY=2\n"),
         {{QStringLiteral("B"), {{QStringLiteral("Y"), QStringLiteral("2")}}}}},
        {"lone CR, lone LF and CR LF all break lines", QStringLiteral("[A]\rX=1\r\n\nY=2\n\rZ=3"),
         {{QStringLiteral("A"),
           {{QStringLiteral("X"), QStringLiteral("1")},
            {QStringLiteral("Y"), QStringLiteral("2")},
            {QStringLiteral("Z"), QStringLiteral("3")}}}}},
        {"Latin-1 white space is trimmed from lines, names and values",
         QStringLiteral("\t[ a b ]\f\n\u00A0 key\u0085 =\v value \u00A0\n"),
         {{QStringLiteral("A B"), {{QStringLiteral("KEY"), QStringLiteral("value")}}}}},
        {"inner white space and case of values are kept", QStringLiteral("[A]\nMixed=Dr.  Berg\n"),
         {{QStringLiteral("A"), {{QStringLiteral("MIXED"), QStringLiteral("Dr.  Berg")}}}}},
        {"empty values are empty texts", QStringLiteral("[A]\nX=\nY =  \n"),
         {{QStringLiteral("A"), {{QStringLiteral("X"), QString()}, {QStringLiteral("Y"), QString()}}}}},
        {"values are literal", QStringLiteral("[A]\nP=\"C:\\x\\n.exe\"\n"),
         {{QStringLiteral("A"), {{QStringLiteral("P"), QStringLiteral("\"C:\\x\\n.exe\"")}}}}},
        {"sections without keys are kept, an empty name too", QStringLiteral("[A]\n[ ]\nX=1\n[B]\n"),
         {{QStringLiteral("A"), {}}, {QString(), {{QStringLiteral("X"), QStringLiteral("1")}}}, {QStringLiteral("B"), {}}}},
        {"a lone bracket is no header", QStringLiteral("[A]\n[\n]\nX=1\n"),
         {{QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("1")}}}}},
        {"empty text", QString(), {}},
    };
    for (const Case &c : cases) {
        const IniDocument parsed = IniParser::parse(c.text);
        const IniDocument expected = documentOf(c.expected);
        EXPECT_EQ(parsed, expected) << c.name << "\nparsed:\n" << describe(parsed) << "\nexpected:\n" << describe(expected);
    }
}

TEST(IniParserTest, WritesLfLinesAndCrLfBetweenSections)
{
    struct Case
    {
        const char *name;
        SectionList document;
        QString expected;
    };
    // Each line ends with LF, and a lone CR LF precedes each section but the first. The parser
    // sees it as a blank line. Equals signs and semicolons in values are written without escaping.
    const std::vector<Case> cases{
        {"two sections",
         {{QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("1")}}},
          {QStringLiteral("B"), {{QStringLiteral("Y"), QStringLiteral("2")}}}},
         QStringLiteral("[A]\nX=1\n\r\n[B]\nY=2\n")},
        {"empty document", {}, QString()},
        {"section name upper-cased, key as stored",
         {{QStringLiteral("Kaltmark"), {{QStringLiteral("name"), QStringLiteral("Value")}}}},
         QStringLiteral("[KALTMARK]\nname=Value\n")},
        {"sections without keys", {{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}}, QStringLiteral("[A]\n\r\n[B]\n")},
        {"empty value and insertion order",
         {{QStringLiteral("S"), {{QStringLiteral("Z"), QString()}, {QStringLiteral("A"), QStringLiteral("a=b ;c")}}}},
         QStringLiteral("[S]\nZ=\nA=a=b ;c\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IniParser::write(documentOf(c.document)), c.expected) << c.name;
}

TEST(IniParserTest, WrittenTextParsesBackToTheSameDocument)
{
    // Holds the awkward content: an umlaut, an empty value, a path with backslashes and an equals
    // sign, and a section without keys. The equals sign survives because parsing splits at the
    // first one.
    const IniDocument document = documentOf({
        {QStringLiteral("PATIENT"),
         {{QStringLiteral("LASTNAME"), QStringLiteral("M\u00FCller")},
          {QStringLiteral("ERRORTEXT"), QString()},
          {QStringLiteral("PATH"), QStringLiteral("C:\\Bilder\\a=b.dcm")}}},
        {QStringLiteral("EMPTY"), {}},
        {QStringLiteral("MMOS"), {{QStringLiteral("COUNT"), QStringLiteral("2")}}},
    });
    EXPECT_EQ(IniParser::parse(IniParser::write(document)), document);
}

// Every name read from a file must be writable again, so upper-casing stays within ISO 8859-1.
TEST(IniParserTest, NamesReadFromBytesAreWrittenBackToTheSameDocument)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        SectionList expected;
    };
    // The upper-case forms of U+00FF and U+00B5 are U+0178 and U+039C, both above Latin-1, so
    // these letters stay as they are. The sharp s becomes SS, which fits. Literals are split after
    // \xFF and \xB5 because the following letter would count as a further hex digit.
    const std::vector<Case> cases{
        {"y with diaeresis in a section name keeps its case", QByteArray("[Stra\xFF" "e]\nX=1\n"),
         {{QStringLiteral("STRA\u00FFE"), {{QStringLiteral("X"), QStringLiteral("1")}}}}},
        {"micro sign in a key keeps its case", QByteArray("[A]\n\xB5" "a=2\n"),
         {{QStringLiteral("A"), {{QStringLiteral("\u00B5A"), QStringLiteral("2")}}}}},
        {"other Latin-1 letters are upper-cased", QByteArray("[\xE4rzte]\nma\xDF=3\n\xFEorn=4\n"),
         {{QStringLiteral("\u00C4RZTE"),
           {{QStringLiteral("MASS"), QStringLiteral("3")}, {QStringLiteral("\u00DEORN"), QStringLiteral("4")}}}}},
    };
    for (const Case &c : cases) {
        const IniDocument parsed = IniParser::parseBytes(c.bytes);
        EXPECT_EQ(parsed, documentOf(c.expected)) << c.name << "\nparsed:\n" << describe(parsed);
        const Result<QByteArray> written = IniParser::writeBytes(parsed);
        ASSERT_TRUE(written.isOk()) << c.name << ": " << written.error().toString().toStdString();
        EXPECT_EQ(IniParser::parseBytes(written.value()), parsed) << c.name;
    }
}

TEST(IniParserTest, ReadFileTakesEveryByteAsItsLatin1Character)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString expectedValue;
    };
    // One byte becomes one character: the UTF-8 pair C3 A4 reads as two characters and byte 84 as
    // U+0084. The reader does not try to detect an encoding.
    const std::vector<Case> cases{
        {"Latin-1 text", QByteArray("[PATIENT]\r\nLASTNAME=M\xFCller\r\n"), QStringLiteral("M\u00FCller")},
        {"UTF-8 text is not converted", QByteArray("[PATIENT]\nLASTNAME=B\xC3\xA4r\n"), QStringLiteral("B\u00C3\u00A4r")},
        {"code page 850 text is not converted", QByteArray("[PATIENT]\nLASTNAME=B\x84r\n"), QStringLiteral("B\u0084r")},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("PATIENT4711.INI"));
        ASSERT_TRUE(writeBytes(path, c.bytes)) << c.name;
        const Result<IniDocument> read = testing_support::runTask(IniParser::readFile(path));
        ASSERT_TRUE(read.isOk()) << c.name << ": " << read.error().toString().toStdString();
        EXPECT_EQ(read.value().value(QStringLiteral("PATIENT"), QStringLiteral("LASTNAME")), c.expectedValue) << c.name;
    }
}

TEST(IniParserTest, ReadFileReportsMissingAndUnreadableFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString paths[] = {dir.filePath(QStringLiteral("missing.ini")), dir.filePath(QStringLiteral("folder"))};
    for (const QString &path : paths) {
        const Result<IniDocument> read = testing_support::runTask(IniParser::readFile(path));
        ASSERT_TRUE(read.isErr()) << path.toStdString();
        EXPECT_EQ(read.error().message(), QStringLiteral("Cannot open file"));
        EXPECT_FALSE(read.error().code().has_value());
        // The cause names the exact path that failed. The expected path is built from UTF-16,
        // which std::filesystem converts to the platform's own path encoding.
        EXPECT_EQ(fileSystemCausePath(read.error()), std::filesystem::path(path.toStdU16String()));
    }
}

TEST(IniParserTest, WriteFileWritesLatin1BytesAndReplacesTheWholeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vdds_mmi.ini"));
    // These 200 bytes are longer than the 22 written below, so a leftover tail would show up in
    // the comparison.
    ASSERT_TRUE(writeBytes(path, QByteArray(200, 'x')));

    const IniDocument document = documentOf({
        {QStringLiteral("A"), {{QStringLiteral("X"), QStringLiteral("1")}}},
        {QStringLiteral("B"), {{QStringLiteral("Y"), QStringLiteral("2")}, {QStringLiteral("N"), QStringLiteral("\u00E4")}}},
    });
    const Result<void> written = testing_support::runTask(IniParser::writeFile(path, document));
    ASSERT_TRUE(written.isOk()) << written.error().toString().toStdString();

    EXPECT_EQ(readBytes(path), QByteArray("[A]\nX=1\n\r\n[B]\nY=2\nN=\xE4\n"));
    const Result<IniDocument> read = testing_support::runTask(IniParser::readFile(path));
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read.value(), document);
    // No temporary or backup file may stay next to the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("vdds_mmi.ini")});
}

TEST(IniParserTest, WriteFileRefusesCharactersAboveLatin1BeforeTouchingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldContent("[PVS]\nNAME1=OTHER\n");
    const QString existing = dir.filePath(QStringLiteral("existing.ini"));
    ASSERT_TRUE(writeBytes(existing, oldContent));
    const QString absent = dir.filePath(QStringLiteral("absent.ini"));

    // One case each for a value, a key and a section name, since all three end up in the file.
    // U+1F600 needs a surrogate pair, both halves of which lie above U+00FF.
    const std::vector<std::pair<const char *, IniDocument>> cases{
        {"euro sign in a value", documentOf({{QStringLiteral("A"), {{QStringLiteral("PRICE"), QStringLiteral("5\u20AC")}}}})},
        {"o with double acute in a key",
         documentOf({{QStringLiteral("A"), {{QStringLiteral("\u0150"), QStringLiteral("1")}}}})},
        {"character outside the basic plane in a section name",
         documentOf({{QStringLiteral("S\U0001F600"), {{QStringLiteral("X"), QStringLiteral("1")}}}})},
    };
    for (const auto &[name, document] : cases) {
        // The existing file must keep its old bytes and the absent one must not be created, so the
        // check has to come before the target is opened for writing.
        for (const QString &path : {existing, absent}) {
            const Result<void> written = testing_support::runTask(IniParser::writeFile(path, document));
            ASSERT_TRUE(written.isErr()) << name;
            // No exception lies behind this error, unlike a failed open, whose cause holds a
            // filesystem_error.
            EXPECT_FALSE(written.error().cause()) << name;
            EXPECT_TRUE(written.error().message().contains(QLatin1String("ISO 8859-1"))) << name;
        }
        EXPECT_EQ(readBytes(existing), oldContent) << name;
        EXPECT_FALSE(QFile::exists(absent)) << name;
    }
}

TEST(IniParserTest, WriteFileReportsAFileSystemFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The text itself is plain ASCII, so the missing folder is what makes the write fail; it is
    // not created along the way.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/PATIENT1.INI"));
    const IniDocument document = documentOf({{QStringLiteral("PATIENT"), {{QStringLiteral("READY"), QStringLiteral("0")}}}});

    const Result<void> written = testing_support::runTask(IniParser::writeFile(path, document));
    ASSERT_TRUE(written.isErr());
    EXPECT_EQ(written.error().message(), QStringLiteral("Cannot open file"));
    EXPECT_EQ(fileSystemCausePath(written.error()), std::filesystem::path(path.toStdU16String()));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
