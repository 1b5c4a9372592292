/*
 * Turns the JSON body of an order submission into a NewPatient. The small readers at the top each
 * fetch one key, treat null as absent and throw on a wrong type, while read itself returns an Err
 * for a body that is no object, lacks a required field or holds control characters. The checks run
 * in that order, and the order object is filled only after them.
 */
#include "data/api/order_submission.h"

#include "core/utils/vdds_date_utils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// A key given as null counts as absent; a value of another type is a malformed request.
std::optional<QString> optionalString(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw AppError(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

// Absent and null both read as false, so the caller cannot tell them from an explicit false.
bool optionalBool(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw AppError(QStringLiteral("\"%1\" is not a boolean").arg(key));
    return value.toBool();
}

std::optional<int> optionalInt(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number || std::abs(number) > 2147483647.0)
        throw AppError(QStringLiteral("\"%1\" is not an integer").arg(key));
    return static_cast<int>(number);
}

// A value that is not a string throws, while a string yields whatever the date parser makes of it,
// including no date.
std::optional<QDateTime> optionalDate(const QJsonObject &body, const QString &key)
{
    const std::optional<QString> text = optionalString(body, key);
    return text ? VddsDateUtils::parse(*text) : std::nullopt;
}

// A control character in a text would end up in an exchange file (a CR or LF adds INI
// keys) or in a mailbox message (a NUL shifts every later field).
bool holdsControlCharacters(const QString &text)
{
    // Covers 0x00 to 0x1F and 0x7F, so a tab is refused as well as a line break.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// The first of the submission's text fields that holds a control character, if any.
std::optional<QString> fieldWithControlCharacters(const QJsonObject &body)
{
    static const char *const textFields[] = {"bvs",    "patid",  "lastname", "firstname", "birthday",  "date",
                                             "sex",    "doctor", "client",   "hinweis",   "imagetype", "portrait"};
    for (const char *field : textFields) {
        const QJsonValue value = body.value(QLatin1String(field));
        // Values of other types are passed over here; optionalString throws for them when the
        // field is read.
        if (value.isString() && holdsControlCharacters(value.toString()))
            return QString::fromLatin1(field);
    }
    return std::nullopt;
}

} // namespace

Result<NewPatient> OrderSubmission::read(const QByteArray &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Err(AppError(QStringLiteral("Invalid JSON body")));
    const QJsonObject body = document.object();

    // A required field of the wrong type throws here, before the check for missing fields can
    // return its Err. An empty string counts as given.
    const std::optional<QString> bvs = optionalString(body, QStringLiteral("bvs"));
    const std::optional<QString> patid = optionalString(body, QStringLiteral("patid"));
    const std::optional<QString> lastname = optionalString(body, QStringLiteral("lastname"));
    const std::optional<QString> firstname = optionalString(body, QStringLiteral("firstname"));
    if (!bvs || !patid || !lastname || !firstname)
        return Err(AppError(QStringLiteral("Missing required fields: bvs, patid, lastname, firstname")));
    // Runs before the portrait is decoded, so Base64 text broken into lines is refused here with
    // an Err and does not reach the decoder.
    if (const std::optional<QString> field = fieldWithControlCharacters(body))
        return Err(AppError(QStringLiteral("Invalid characters in field: ") + *field));

    NewPatient order;
    order.bvs = *bvs;
    order.patid = *patid;
    order.lastname = *lastname;
    order.firstname = *firstname;
    order.birthday = optionalDate(body, QStringLiteral("birthday"));
    order.date = optionalDate(body, QStringLiteral("date"));
    order.sex = optionalString(body, QStringLiteral("sex"));
    order.doctor = optionalString(body, QStringLiteral("doctor"));
    order.client = optionalString(body, QStringLiteral("client"));
    order.hinweis = optionalString(body, QStringLiteral("hinweis"));
    order.imagetype = optionalString(body, QStringLiteral("imagetype"));
    order.pregnancy = optionalBool(body, QStringLiteral("pregnancy"));
    order.makemmos = optionalInt(body, QStringLiteral("makemmos"));
    order.hidden = optionalBool(body, QStringLiteral("hidden"));
    if (const std::optional<QString> portrait = optionalString(body, QStringLiteral("portrait"))) {
        // The abort option makes a stray character fail the decoding, where the default would skip
        // it. toLatin1 turns characters outside Latin-1 into a question mark, which is not Base64
        // either.
        const auto decoded =
            QByteArray::fromBase64Encoding(portrait->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw AppError(QStringLiteral("\"portrait\" is not valid Base64"));
        order.portrait = *decoded;
    }
    return Ok(std::move(order));
}
