/*
 * Checks how a raw message from the imaging system becomes a notice, with its dates, its keys and
 * the name under which its image is stored. Reading has three outcomes that the tests keep apart:
 * an error for a message to be refused and logged, success without a value for one that is no
 * image notice, and success with a notice. Many messages start from a good set of default fields
 * with little changed, so a failure points at the change. The message key and an optional key note
 * go in beside the bytes and decide which keys come out.
 */
#include "peers/sidexis/sidexis_notice.h"

#include "peers/sidexis/sidexis_message.h"
#include "support/image_notice_fields.h"

#include <QUuid>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

/// The nine fields of an image notice, as the imaging system writes them.
using Fields = testing_support::ImageNoticeFields;
using testing_support::imageNotice;

/// An image notice framed from the fields' raw bytes.
QByteArray framed(const QList<QByteArray> &fields)
{
    QByteArray body("M", 1);
    body.append('\0');
    for (const QByteArray &field : fields)
        body.append(field).append('\0');
    body.append("\r\n");
    // The length counts its own two bytes and goes low byte first. In the code page 850 case the
    // fields hold 23 bytes, so the body is 2 + 23 + 9 separators + 2 = 36 and the total 38,
    // written as 0x26 0x00.
    const qsizetype total = body.size() + 2;
    return QByteArray(1, static_cast<char>(total & 0xFF)) + QByteArray(1, static_cast<char>(total >> 8)) + body;
}

// Shared by the tests as the message key; keys are derived from it, so reads that pass it without
// a usable note agree on them.
const QString Key = QStringLiteral("work-1/0");

QDateTime midnight(int year, int month, int day)
{
    // Without a time zone argument QDateTime means local time, which is also what parsed dates
    // must be in.
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

TEST(SidexisNoticeTest, ReadsTheFieldsOfAnImageNotice)
{
    const Result<std::optional<SidexisNotice>> read = SidexisNotice::read(imageNotice(), Key, std::nullopt);
    ASSERT_TRUE(read.isOk());
    // A successful read may still carry no notice, so this must hold before the value is
    // dereferenced.
    ASSERT_TRUE(read.value().has_value());
    const SidexisNotice &notice = *read.value();
    EXPECT_EQ(notice.lastname, QStringLiteral("Müller"));
    EXPECT_EQ(notice.firstname, QStringLiteral("Jürgen"));
    EXPECT_EQ(notice.birthday, midnight(1980, 7, 4));
    EXPECT_EQ(notice.patid, QStringLiteral("4711"));
    EXPECT_EQ(notice.imageType, QStringLiteral("OPG"));
    EXPECT_EQ(notice.imageDate, midnight(2024, 12, 31));
    EXPECT_EQ(notice.imageTime, QStringLiteral("10:11:12"));
    EXPECT_EQ(notice.fileName, QStringLiteral("bild1.jpg"));
    EXPECT_EQ(notice.extension(), QStringLiteral("jpg"));
    // The stored name takes only the extension from the sent file name; the rest is the image key.
    EXPECT_EQ(notice.storedFileName(), notice.imageKey + QStringLiteral(".jpg"));
}

TEST(SidexisNoticeTest, FieldsAreDecodedAndCheckedOneByOne)
{
    // What a notice read from a variant of the good message differs in; the rest stays as
    // in ReadsTheFieldsOfAnImageNotice.
    struct Case
    {
        const char *name;
        QByteArray message;
        std::function<void(const SidexisNotice &)> check;
    };
    // Starts from fresh default fields on each call, so no case inherits another's change.
    auto with = [](std::function<void(Fields &)> change) {
        Fields fields;
        change(fields);
        return imageNotice(fields);
    };
    // The code page case passes raw bytes, so no encoder stands between it and the decoder. Its
    // first string is split after \xE1 because the e would otherwise count as another hex digit.
    // 31.02.1980 is not rejected: February had 29 days that year, so day 31 runs two days into
    // March.
    const Case cases[] = {
        {"code page 850 names and file name",
         // 0x81 is ü, 0x94 ö and 0xE1 ß in code page 850; in ISO 8859-1 they would read otherwise.
         framed({"Gr\x94\xE1" "e", "J\x81rgen", "", "4711", "", "", "", "", "B\x94" "ld.jpg"}),
         [](const SidexisNotice &n) {
             EXPECT_EQ(n.lastname, QStringLiteral("Größe"));
             EXPECT_EQ(n.firstname, QStringLiteral("Jürgen"));
             EXPECT_EQ(n.fileName, QStringLiteral("Böld.jpg"));
             EXPECT_FALSE(n.birthday.has_value());
         }},
        {"a date in another form", with([](Fields &f) { f.date = QStringLiteral("2024-12-31"); }),
         [](const SidexisNotice &n) { EXPECT_FALSE(n.imageDate.has_value()); }},
        {"a date of birth that rolls over", with([](Fields &f) { f.birthday = QStringLiteral("31.02.1980"); }),
         [](const SidexisNotice &n) { EXPECT_EQ(n.birthday, midnight(1980, 3, 2)); }},
        {"empty last name stays empty", with([](Fields &f) { f.lastname.clear(); }),
         [](const SidexisNotice &n) { EXPECT_TRUE(n.lastname.isEmpty()); }},
        {"empty type and time are none", with([](Fields &f) { f.type.clear(); f.time.clear(); }),
         [](const SidexisNotice &n) {
             // Type and time turn empty text into no value, whereas an empty last name stays a
             // present but empty string.
             EXPECT_FALSE(n.imageType.has_value());
             EXPECT_FALSE(n.imageTime.has_value());
         }},
        {"a file name without extension", with([](Fields &f) { f.fileName = QStringLiteral("bild"); }),
         [](const SidexisNotice &n) {
             EXPECT_TRUE(n.extension().isEmpty());
             // Without an extension there must be no trailing dot either.
             EXPECT_EQ(n.storedFileName(), n.imageKey);
         }},
        {"the last extension of several", with([](Fields &f) { f.fileName = QStringLiteral("a.b.png"); }),
         [](const SidexisNotice &n) { EXPECT_EQ(n.storedFileName(), n.imageKey + QStringLiteral(".png")); }},
        {"fields after the ninth", SidexisMessage::build('M', Fields().list() << QStringLiteral("more")).value(),
         [](const SidexisNotice &n) { EXPECT_EQ(n.fileName, QStringLiteral("bild1.jpg")); }},
        {"a message of 256 bytes and more", with([](Fields &f) { f.unused = QString(300, QLatin1Char('x')); }),
         [](const SidexisNotice &n) {
             // The 300 characters push the total past 255, so the high length byte is no longer
             // zero and must be neither dropped nor taken for a separator.
             EXPECT_EQ(n.patid, QStringLiteral("4711"));
             EXPECT_EQ(n.fileName, QStringLiteral("bild1.jpg"));
         }},
        {"a line cut at tabs, as the outbox was once written",
         QByteArray("\x05\tM\t" "Alt\tAnna\t\t4711\t\t01.02.2025\t\t\tbild.png\t"),
         [](const SidexisNotice &n) {
             EXPECT_EQ(n.lastname, QStringLiteral("Alt"));
             // 01.02.2025 is 1 February: the day comes first in the tab form too.
             EXPECT_EQ(n.imageDate, midnight(2025, 2, 1));
             EXPECT_EQ(n.fileName, QStringLiteral("bild.png"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::optional<SidexisNotice>> read = SidexisNotice::read(c.message, Key, std::nullopt);
        ASSERT_TRUE(read.isOk()) << read.error().message().toStdString();
        ASSERT_TRUE(read.value().has_value());
        c.check(*read.value());
    }
}

TEST(SidexisNoticeTest, MessagesThatAreNoImageNoticeGiveNone)
{
    struct Case
    {
        const char *name;
        QByteArray message;
    };
    Fields noPatid;
    noPatid.patid.clear();
    Fields noFile;
    noFile.fileName.clear();
    // Nine fields are the minimum. A tenth is ignored, as tested above, but with one missing the
    // message is no notice at all.
    QStringList eight = Fields().list();
    eight.removeLast();
    const Case cases[] = {
        {"empty", QByteArray()},
        {"a patient message", imageNotice({}, 'N')},
        {"a line of text", QByteArray("M")},
        {"eight fields", SidexisMessage::build('M', eight).value()},
        {"no patient number", imageNotice(noPatid)},
        {"no file name", imageNotice(noFile)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::optional<SidexisNotice>> read = SidexisNotice::read(c.message, Key, std::nullopt);
        // Success without a value, not an error: a caller can pass over such a message without a
        // failure to handle.
        ASSERT_TRUE(read.isOk());
        EXPECT_FALSE(read.value().has_value());
    }
}

TEST(SidexisNoticeTest, AFileNameThatLeadsOutOfTheOutboxFolderIsRefusedWithTheLineToLog)
{
    // Any path is refused, not just one that climbs: sub/x.jpg would stay below the folder. Both
    // slash directions count, and C:secret.jpg has no slash but names a place on another drive
    // under Windows.
    const QString names[] = {
        QStringLiteral("../secret.jpg"), QStringLiteral("..\\secret.jpg"), QStringLiteral("sub/x.jpg"),
        QStringLiteral(".."), QStringLiteral("C:secret.jpg"), QStringLiteral("/tmp/secret.jpg"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        Fields fields;
        fields.fileName = name;
        const Result<std::optional<SidexisNotice>> read = SidexisNotice::read(imageNotice(fields), Key, std::nullopt);
        ASSERT_TRUE(read.isErr());
        // The text holds the patient number and the file name as sent, so the log line alone
        // identifies the message.
        EXPECT_EQ(read.error().message(),
                  QStringLiteral("SIDEXIS M-Token mit unzulässigem Dateinamen übersprungen: 4711 – ") + name);
    }
}

TEST(SidexisNoticeTest, KeysComeFromTheMessageKeyOrFromAKeyNoteOfTheEarlierVersion)
{
    // Dereferences without a check, so it may be used only with messages that give a notice, as
    // the default one does.
    auto keysOf = [](const QString &key, const std::optional<QString> &note) {
        const SidexisNotice notice = *SidexisNotice::read(imageNotice(), key, note).value();
        return std::pair(notice.imageKey, notice.newOrderKey);
    };
    const auto [image, order] = keysOf(Key, std::nullopt);
    // QUuid::fromString gives a null UUID for text it cannot parse, so this checks that the
    // derived key has the form of a UUID.
    EXPECT_FALSE(QUuid::fromString(image).isNull());
    EXPECT_FALSE(QUuid::fromString(order).isNull());
    EXPECT_NE(image, order);
    // The same message handed out again gets the same keys; another message others.
    EXPECT_EQ(keysOf(Key, std::nullopt), std::pair(image, order));
    const auto [otherImage, otherOrder] = keysOf(QStringLiteral("work-1/57"), std::nullopt);
    EXPECT_NE(otherImage, image);
    EXPECT_NE(otherOrder, order);

    // A note of two words replaces both derived keys, image key first, and its words need not be
    // UUIDs.
    EXPECT_EQ(keysOf(Key, QStringLiteral("img-1 order-1")),
              std::pair(QStringLiteral("img-1"), QStringLiteral("order-1")));
    // Notes of no, one or three words are not a key pair; they are ignored and the derived keys
    // apply.
    for (const QString &note : {QString(), QStringLiteral("img-1"), QStringLiteral("a b c")}) {
        SCOPED_TRACE(note.toStdString());
        EXPECT_EQ(keysOf(Key, note), std::pair(image, order));
    }
}

TEST(SidexisNoticeTest, DatesAreReadAsDayMonthYear)
{
    struct Case
    {
        QString text;
        std::optional<QDate> expected;
    };
    const Case cases[] = {
        {QStringLiteral("31.12.2024"), QDate(2024, 12, 31)}, {QStringLiteral("04.07.1980"), QDate(1980, 7, 4)},
        {QStringLiteral("32.12.2024"), QDate(2025, 1, 1)},  {QStringLiteral("01.13.2024"), QDate(2025, 1, 1)},
        {QStringLiteral("00.01.2024"), QDate(2023, 12, 31)}, {QStringLiteral("2024-12-31"), std::nullopt},
        {QStringLiteral("1.1.2024"), std::nullopt},         {QStringLiteral("aa.bb.cccc"), std::nullopt},
        {QStringLiteral("01.01.20245"), std::nullopt},      {QStringLiteral("01.01.2.24"), std::nullopt},
        {QStringLiteral("01.01.0000"), std::nullopt},       {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QDateTime> parsed = SidexisNotice::parseDate(c.text);
        EXPECT_EQ(parsed, c.expected ? std::optional<QDateTime>(QDateTime(*c.expected, QTime(0, 0))) : std::nullopt);
        if (parsed) {
            // Comparing two QDateTime values compares moments, so on a machine set to UTC a UTC
            // result would pass the check above; the time specification is therefore checked on
            // its own.
            EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
        }
    }
}

} // namespace
