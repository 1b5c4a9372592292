// The order submission body: JSON validation into a new order.

#include "foundation/utils/vdds_date_utils.h"
#include "api/order_submission.h"
#include "fuzz_check.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>

namespace {

// Control characters, bidirectional embeddings, overrides and isolates, line and paragraph
// separators.
bool holdsControlCharacters(const QString &text)
{
    // Tab and line feed are below 0x20 and count as well. Looking at single UTF-16 units is
    // enough, as the listed characters each take one unit.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return code < 0x20 || code == 0x7F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)
               || code == 0x2028 || code == 0x2029;
    });
}

// Fails the run for a name missing from the limit table, so a new text field checked here needs an
// entry there as well. The final return is only reached on paper, since fuzzCheck aborts first.
qsizetype limitOf(const char *field)
{
    for (const OrderSubmission::FieldLimit &limit : OrderSubmission::fieldLimits()) {
        if (std::strcmp(limit.field, field) == 0)
            return limit.maximumLength;
    }
    fuzzCheck(false, "every text field of an order has a length limit");
    return 0;
}

// An absent text passes, and so does one of exactly the maximum length. Length is counted in
// UTF-16 units, so an emoji counts as two.
bool withinLimit(const char *field, const std::optional<QString> &text)
{
    return !text || text->size() <= limitOf(field);
}

// A refusal for length names a field whose text is indeed over its limit.
void checkRefusal(const QByteArray &text, const QString &reason)
{
    // Has to match the wording of the reader's message. If that changes, refusals for length
    // return at the next line and go unchecked.
    static const QString tooLong = QStringLiteral("Feld zu lang: ");
    if (!reason.startsWith(tooLong))
        return;
    const QString field = reason.mid(tooLong.size());
    // Takes the value from the submitted body itself, so the length is judged on what was sent and
    // not on what the reader made of it.
    const QJsonValue value = QJsonDocument::fromJson(text).object().value(field);
    // The type is tested first. limitOf then also aborts if the message names a field without a
    // limit.
    fuzzCheck(value.isString() && value.toString().size() > limitOf(field.toLatin1().constData()),
              "a text refused as too long is longer than its field's limit");
}

// Leaves the key out when there is no value, so that an absent text is not turned into an empty
// one on the second reading.
void insertText(QJsonObject &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

// Writes only the calendar day. The orders compare equal afterwards only if the reader gives the
// same day the same time again.
void insertDate(QJsonObject &body, const char *key, const std::optional<QDateTime> &value)
{
    if (value)
        body.insert(QLatin1String(key), VddsDateUtils::format(*value));
}

// The body a practice-management system would send for this order.
QByteArray bodyOf(const NewPatient &order)
{
    QJsonObject body;
    body.insert(QStringLiteral("bvs"), order.bvs);
    body.insert(QStringLiteral("patid"), order.patid);
    body.insert(QStringLiteral("lastname"), order.lastname);
    body.insert(QStringLiteral("firstname"), order.firstname);
    insertDate(body, "birthday", order.birthday);
    insertDate(body, "date", order.date);
    insertText(body, "sex", order.sex);
    insertText(body, "doctor", order.doctor);
    insertText(body, "client", order.client);
    insertText(body, "hinweis", order.hinweis);
    insertText(body, "imagetype", order.imagetype);
    body.insert(QStringLiteral("pregnancy"), order.pregnancy);
    body.insert(QStringLiteral("hidden"), order.hidden);
    // Tests for presence, not for the number: a makemmos of 0 is written too.
    if (order.makemmos)
        body.insert(QStringLiteral("makemmos"), *order.makemmos);
    // Base64 keeps the portrait's bytes intact in JSON, which can only carry text.
    if (order.portrait)
        body.insert(QStringLiteral("portrait"), QString::fromLatin1(order.portrait->toBase64()));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void checkOrder(const NewPatient &order)
{
    for (const QString *text : {&order.bvs, &order.patid, &order.lastname, &order.firstname})
        fuzzCheck(!holdsControlCharacters(*text), "required texts of an accepted order hold no control character");
    // The pointers avoid copying the fields; the first star reaches the optional, the second its
    // text.
    for (const std::optional<QString> *text : {&order.sex, &order.doctor, &order.client, &order.hinweis, &order.imagetype})
        fuzzCheck(!*text || !holdsControlCharacters(**text), "texts of an accepted order hold no control character");
    for (const std::optional<QDateTime> *date : {&order.birthday, &order.date}) {
        fuzzCheck(!*date || (*date)->isValid(), "dates of an accepted order are valid");
        // Parsing a date text can also yield years before 1 AD, so the order reader has to turn
        // those away itself.
        fuzzCheck(!*date || (*date)->date().year() >= 1, "dates of an accepted order lie after the start of the era");
    }
    // Required texts are wrapped as optionals here, so one loop covers both kinds. A text field
    // added to the order belongs in this table, in one of the two lists above and in bodyOf.
    const std::pair<const char *, std::optional<QString>> texts[] = {
        {"bvs", order.bvs},         {"patid", order.patid},   {"lastname", order.lastname},
        {"firstname", order.firstname}, {"sex", order.sex},   {"doctor", order.doctor},
        {"client", order.client},   {"hinweis", order.hinweis}, {"imagetype", order.imagetype},
    };
    for (const auto &[field, text] : texts)
        fuzzCheck(withinLimit(field, text), "texts of an accepted order are within their field's limit");
    fuzzCheck(!order.makemmos || (*order.makemmos >= 0 && *order.makemmos <= OrderSubmission::MaximumMakemmos),
              "an accepted makemmos is one of the instruction numbers");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // The reading holds either a refusal or an order. A refusal is checked for its reason and ends
    // the run; an order is checked field by field, written out and read again.
    const OrderSubmission::Reading read = OrderSubmission::read(body);
    if (const auto *refused = std::get_if<OrderSubmission::Refusal>(&read)) {
        fuzzCheck(!refused->error.message().isEmpty(), "a refused body is answered with a reason");
        // A wrongly typed value is answered with the generic 500; its text only goes to the log.
        if (!refused->malformed)
            checkRefusal(body, refused->error.message());
        return 0;
    }
    const NewPatient &order = std::get<NewPatient>(read);
    checkOrder(order);
    // The order written out as a body again reads back the same.
    const OrderSubmission::Reading again = OrderSubmission::read(bodyOf(order));
    const auto *reread = std::get_if<NewPatient>(&again);
    // A refused second reading leaves a null pointer, so the test for it has to stand before the
    // comparison.
    fuzzCheck(reread && *reread == order, "an accepted order reads back from its own body");
    return 0;
}
