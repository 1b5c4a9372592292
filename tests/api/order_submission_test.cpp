/*
 * Checks how OrderSubmission::read turns a JSON body into either a NewPatient or a Refusal. Most
 * tests change one field of a valid body, so a refusal can only come from that field, and compare
 * the message through a helper that also expects the refusal not to be marked malformed. The last
 * test reads bodies directly, because it covers both kinds of refusal and the order in which
 * faults are found. Messages are compared word for word, so rewording one in the reader fails
 * these tests.
 */
#include "api/order_submission.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

// A valid submission with `key` set to `value` (or removed, for an undefined value).
QByteArray bodyWith(const QString &key, const QJsonValue &value)
{
    // The base body has to stay acceptable on its own, since each test blames the outcome on the
    // one key it changes. Inserting an existing key such as lastname replaces its value, so no
    // duplicate keys arise.
    QJsonObject body{{QStringLiteral("bvs"), QStringLiteral("VD")},
                     {QStringLiteral("patid"), QStringLiteral("4711")},
                     {QStringLiteral("lastname"), QStringLiteral("Müller")},
                     {QStringLiteral("firstname"), QStringLiteral("Jürgen")}};
    if (value.isUndefined())
        body.remove(key);
    else
        body.insert(key, value);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString repeated(QChar character, qsizetype count)
{
    // The count is in UTF-16 units, which equals the number of characters for the plain letters
    // passed here.
    return QString(count, character);
}

// The text of the 400 answer, empty when the body is taken; a body refused as malformed fails.
std::string refusal(const QByteArray &body)
{
    // The result is kept in a local variable because the pointer taken from it below points into
    // it.
    const OrderSubmission::Reading read = OrderSubmission::read(body);
    const auto *refused = std::get_if<OrderSubmission::Refusal>(&read);
    if (!refused)
        return {};
    // A non-fatal check: a malformed refusal marks the test as failed, yet its text is still
    // returned and compared by the caller.
    EXPECT_FALSE(refused->malformed) << refused->error.message().toStdString();
    return refused->error.message().toStdString();
}

bool taken(const QByteArray &body)
{
    return std::holds_alternative<NewPatient>(OrderSubmission::read(body));
}

TEST(OrderSubmissionTest, EachTextFieldIsRefusedOnlyPastItsLimit)
{
    const std::span<const OrderSubmission::FieldLimit> limits = OrderSubmission::fieldLimits();
    // Listed in the same order as the reader's own table, because the loop compares the two by
    // index; adding, removing or moving a limit there needs the same change here.
    const std::vector<std::pair<const char *, qsizetype>> expected{
        {"bvs", 64},      {"patid", 64},   {"lastname", 200}, {"firstname", 200}, {"birthday", 32},   {"date", 32},
        {"sex", 16},      {"doctor", 200}, {"client", 200},   {"hinweis", 2000},  {"imagetype", 200},
    };
    // Must stop the test on a mismatch, since the loop indexes limits by the size of expected.
    ASSERT_EQ(limits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QString field = QLatin1String(limits[i].field);
        SCOPED_TRACE(field.toStdString());
        EXPECT_EQ(field, QLatin1String(expected[i].first));
        EXPECT_EQ(limits[i].maximumLength, expected[i].second);
        // A text of exactly the limit is taken (a long date text is no date and stores none).
        EXPECT_TRUE(taken(bodyWith(field, repeated(u'x', limits[i].maximumLength))));
        // One character more tips the result: 200 letters in lastname are taken, 201 are refused.
        EXPECT_EQ(refusal(bodyWith(field, repeated(u'x', limits[i].maximumLength + 1))),
                  "Feld zu lang: " + field.toStdString());
    }
}

TEST(OrderSubmissionTest, AHundredThousandCharacterNameIsRefused)
{
    // Far past the limit of 200, the answer is the same short text naming the field, without
    // echoing the value.
    EXPECT_EQ(refusal(bodyWith(QStringLiteral("lastname"), repeated(u'M', 100'000))), "Feld zu lang: lastname");
}

TEST(OrderSubmissionTest, InvisibleDirectionAndLineCharactersAreRefusedLikeControlCharacters)
{
    // Three closed ranges, U+202A to U+202E, U+2066 to U+2069 and U+2028 to U+2029. The second
    // loop tries the code points just outside them, such as U+2027, U+202F, U+2065 and U+206A, so
    // a range widened by one is noticed.
    const std::vector<char16_t> refused{0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066,
                                        0x2067, 0x2068, 0x2069, 0x2028, 0x2029};
    for (const char16_t code : refused) {
        // The cast makes the trace show the code as a number, for example 8234 for U+202A.
        SCOPED_TRACE(static_cast<int>(code));
        const QString name = QStringLiteral("Mül") + QChar(code) + QStringLiteral("ler");
        EXPECT_EQ(refusal(bodyWith(QStringLiteral("lastname"), name)), "Invalid characters in field: lastname");
        EXPECT_EQ(refusal(bodyWith(QStringLiteral("firstname"), name)), "Invalid characters in field: firstname");
    }
    // Their neighbours are ordinary text: marks, joiners, dashes and letters of right-to-left names.
    for (const char16_t code : {u'\u200E', u'\u200F', u'\u200D', u'\u2027', u'\u202F', u'\u2065', u'\u206A', u'\u05D0'}) {
        SCOPED_TRACE(static_cast<int>(code));
        // The name consists of this one character alone, and the empty text means it was taken.
        EXPECT_EQ(refusal(bodyWith(QStringLiteral("lastname"), QString(QChar(code)))), "");
    }
}

TEST(OrderSubmissionTest, DatesThatNameNoDayAreRefusedAndOthersStoredAsWritten)
{
    struct Case
    {
        const char *field;
        const char *text;
        // Empty when the body is to be taken.
        const char *refusal;
        // A default QDate is invalid and stands for no stored date, both for refused texts and for
        // taken texts that are no date.
        QDate stored;
    };
    // Eight digits must name a real day: 20230229 is refused because 2023 is no leap year, while
    // 20000229 is stored. Month 13, day 0 and year 0 are refused too. 1970-03-09 has ten
    // characters, so it is taken but stores nothing.
    const std::vector<Case> cases{
        {"birthday", "00000000", "Ungültiges Datum: birthday", {}},
        {"birthday", "99999999", "Ungültiges Datum: birthday", {}},
        {"birthday", "19700230", "Ungültiges Datum: birthday", {}},
        {"birthday", "19701301", "Ungültiges Datum: birthday", {}},
        {"birthday", "00000101", "Ungültiges Datum: birthday", {}},
        {"date", "20230229", "Ungültiges Datum: date", {}},
        {"date", "20250100", "Ungültiges Datum: date", {}},
        {"birthday", "19700309", "", QDate(1970, 3, 9)},
        {"birthday", "20000229", "", QDate(2000, 2, 29)},
        {"date", "99991231", "", QDate(9999, 12, 31)},
        // Texts that are no eight-character date store none, as before.
        {"birthday", "", "", {}},
        {"birthday", "1970-03-09", "", {}},
        {"date", "heute", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        const QByteArray body = bodyWith(QLatin1String(c.field), QString::fromLatin1(c.text));
        EXPECT_EQ(refusal(body), c.refusal);
        // A non-empty expected text means a refusal, which leaves no order to look at.
        if (*c.refusal)
            continue;
        // Read again, because the helper hands back only the text; the references below point into
        // this result.
        const OrderSubmission::Reading read = OrderSubmission::read(body);
        ASSERT_TRUE(std::holds_alternative<NewPatient>(read));
        const NewPatient &order = std::get<NewPatient>(read);
        // Picks the member that belongs to the field under test, without copying it.
        const std::optional<QDateTime> &stored = QLatin1String(c.field) == QLatin1String("birthday") ? order.birthday
                                                                                                     : order.date;
        // Catches both a date that was dropped and one stored for a text such as heute. Only the
        // day is compared below, not the time of day.
        EXPECT_EQ(stored.has_value(), c.stored.isValid());
        if (stored) {
            EXPECT_EQ(stored->date(), c.stored);
        }
    }
}

TEST(OrderSubmissionTest, MakemmosOutsideTheInstructionNumbersIsRefused)
{
    struct Case
    {
        double value;
        // Empty when the value is to be refused.
        std::optional<int> stored;
    };
    // Both ends of the range are tried with their outer neighbours: 0 and the maximum are taken,
    // -1 and the maximum plus one are not. The large values sit at and beyond the limits of a
    // 32-bit int, where converting a double such as 1e300 before checking its range would be
    // undefined behaviour. All are whole numbers, so they count as out of range and not as
    // malformed, unlike 1.5 in the next test.
    const std::vector<Case> cases{
        {0, 0},
        {1, 1},
        {2, 2},
        {OrderSubmission::MaximumMakemmos, OrderSubmission::MaximumMakemmos},
        {-1, std::nullopt},
        {OrderSubmission::MaximumMakemmos + 1, std::nullopt},
        {-2147483648.0, std::nullopt},
        {2147483647.0, std::nullopt},
        {2147483648.0, std::nullopt},
        {-1e300, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QByteArray body = bodyWith(QStringLiteral("makemmos"), c.value);
        EXPECT_EQ(refusal(body), c.stored ? "" : "Ungültiger Wert: makemmos");
        if (!c.stored)
            continue;
        const OrderSubmission::Reading read = OrderSubmission::read(body);
        ASSERT_TRUE(std::holds_alternative<NewPatient>(read));
        EXPECT_EQ(std::get<NewPatient>(read).makemmos, c.stored);
    }
}

// A value of the wrong type is no 400 but a malformed request, which the server answers as any
// request that fails; of several faults the first found is given.
TEST(OrderSubmissionTest, ValuesOfTheWrongTypeAreMalformedAndFaultsAreFoundInReadingOrder)
{
    struct Case
    {
        const char *description;
        QByteArray body;
        // Tells a wrong type or undecodable value (true) from a well-typed value that breaks a
        // limit (false).
        bool malformed;
        const char *text;
    };
    // The single-fault cases come first, then bodies with two faults that pin down the order. A
    // makemmos of 500 together with a text for hidden reports makemmos, but together with a text
    // for pregnancy it reports pregnancy, so moving a check in the reader changes which message
    // wins.
    const std::vector<Case> cases{
        {"patid as number", bodyWith(QStringLiteral("patid"), 1), true, "\"patid\" is not a string"},
        {"lastname as object", bodyWith(QStringLiteral("lastname"), QJsonObject()), true,
         "\"lastname\" is not a string"},
        {"sex as array", bodyWith(QStringLiteral("sex"), QJsonArray()), true, "\"sex\" is not a string"},
        {"birthday as number", bodyWith(QStringLiteral("birthday"), 19700309), true, "\"birthday\" is not a string"},
        {"pregnancy as text", bodyWith(QStringLiteral("pregnancy"), QStringLiteral("yes")), true,
         "\"pregnancy\" is not a boolean"},
        {"hidden as number", bodyWith(QStringLiteral("hidden"), 1), true, "\"hidden\" is not a boolean"},
        {"makemmos fraction", bodyWith(QStringLiteral("makemmos"), 1.5), true, "\"makemmos\" is not an integer"},
        {"makemmos as text", bodyWith(QStringLiteral("makemmos"), QStringLiteral("1")), true,
         "\"makemmos\" is not an integer"},
        {"portrait not Base64", bodyWith(QStringLiteral("portrait"), QStringLiteral("%%%")), true,
         "\"portrait\" is not valid Base64"},
        {"portrait as number", bodyWith(QStringLiteral("portrait"), 7), true, "\"portrait\" is not a string"},
        // A required field of the wrong type comes before a missing one, and the first wrong type is given.
        {"patid as number, firstname missing", R"({"bvs":"VD","patid":1,"lastname":"A"})", true,
         "\"patid\" is not a string"},
        {"bvs and patid as numbers", R"({"bvs":2,"patid":1,"lastname":"A","firstname":"B"})", true,
         "\"bvs\" is not a string"},
        // The checks of the texts come before the optional fields are read.
        {"doctor too long, sex as number",
         R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","sex":1,"doctor":")" + QByteArray(201, 'x')
             + R"("})",
         false, "Feld zu lang: doctor"},
        // makemmos's range is checked before hidden and portrait are read, after the others.
        {"makemmos too big, hidden as text",
         R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","makemmos":500,"hidden":"x"})", false,
         "Ungültiger Wert: makemmos"},
        {"makemmos too big, pregnancy as text",
         R"({"bvs":"VD","patid":"1","lastname":"A","firstname":"B","makemmos":500,"pregnancy":"x"})", true,
         "\"pregnancy\" is not a boolean"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // Read directly, since the refusal helper would fail the cases that are meant to be
        // malformed.
        const OrderSubmission::Reading read = OrderSubmission::read(c.body);
        // Ends the test if a body is taken, as std::get would otherwise throw.
        ASSERT_TRUE(std::holds_alternative<OrderSubmission::Refusal>(read));
        const OrderSubmission::Refusal &refused = std::get<OrderSubmission::Refusal>(read);
        EXPECT_EQ(refused.malformed, c.malformed);
        EXPECT_EQ(refused.error.message().toStdString(), c.text);
    }
}

} // namespace
