#include "api/order_submission.h"

#include "foundation/utils/vdds_date_utils.h"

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

bool optionalBool(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        throw AppError(QStringLiteral("\"%1\" is not a boolean").arg(key));
    return value.toBool();
}

// Any whole number: whether it is in range is the caller's to say, with a 400 of its own.
std::optional<double> optionalWholeNumber(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number)
        throw AppError(QStringLiteral("\"%1\" is not an integer").arg(key));
    return number;
}

std::optional<QDateTime> optionalDate(const QJsonObject &body, const QString &key)
{
    const std::optional<QString> text = optionalString(body, key);
    return text ? VddsDateUtils::parse(*text) : std::nullopt;
}

constexpr OrderSubmission::FieldLimit fieldLimitTable[] = {
    {"bvs", 64},      {"patid", 64},   {"lastname", 200}, {"firstname", 200}, {"birthday", 32},   {"date", 32},
    {"sex", 16},      {"doctor", 200}, {"client", 200},   {"hinweis", 2000},  {"imagetype", 200},
};

// A control character in a text would end up in an exchange file (a CR or LF adds INI
// keys) or in a mailbox message (a NUL shifts every later field). Bidirectional embeddings,
// overrides and isolates turn a name around on screen and on paper without showing
// themselves, and the line and paragraph separators break it like a line feed.
bool isControlCharacter(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || code == 0x7F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)
           || code == 0x2028 || code == 0x2029;
}

bool holdsControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControlCharacter);
}

// The first of the submission's text fields that is longer than its limit, if any.
std::optional<QString> fieldTooLong(const QJsonObject &body)
{
    for (const OrderSubmission::FieldLimit &limit : fieldLimitTable) {
        const QJsonValue value = body.value(QLatin1String(limit.field));
        if (value.isString() && value.toString().size() > limit.maximumLength)
            return QString::fromLatin1(limit.field);
    }
    return std::nullopt;
}

// The first date field that has the eight-character form but names no day: taken rolled
// over ("00000000" as 30 November 2 BC), it would be a birthday nobody has.
std::optional<QString> fieldWithoutDay(const QJsonObject &body)
{
    for (const char *field : {"birthday", "date"}) {
        const QJsonValue value = body.value(QLatin1String(field));
        if (value.isString() && VddsDateUtils::namesNoDay(value.toString()))
            return QString::fromLatin1(field);
    }
    return std::nullopt;
}

// The first of the submission's text fields that holds a control character, if any.
std::optional<QString> fieldWithControlCharacters(const QJsonObject &body)
{
    static const char *const textFields[] = {"bvs",    "patid",  "lastname", "firstname", "birthday",  "date",
                                             "sex",    "doctor", "client",   "hinweis",   "imagetype", "portrait"};
    for (const char *field : textFields) {
        const QJsonValue value = body.value(QLatin1String(field));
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

    const std::optional<QString> bvs = optionalString(body, QStringLiteral("bvs"));
    const std::optional<QString> patid = optionalString(body, QStringLiteral("patid"));
    const std::optional<QString> lastname = optionalString(body, QStringLiteral("lastname"));
    const std::optional<QString> firstname = optionalString(body, QStringLiteral("firstname"));
    if (!bvs || !patid || !lastname || !firstname)
        return Err(AppError(QStringLiteral("Missing required fields: bvs, patid, lastname, firstname")));
    if (const std::optional<QString> field = fieldTooLong(body))
        return Err(AppError(QStringLiteral("Feld zu lang: ") + *field));
    if (const std::optional<QString> field = fieldWithControlCharacters(body))
        return Err(AppError(QStringLiteral("Invalid characters in field: ") + *field));
    if (const std::optional<QString> field = fieldWithoutDay(body))
        return Err(AppError(QStringLiteral("Ungültiges Datum: ") + *field));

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
    if (const std::optional<double> makemmos = optionalWholeNumber(body, QStringLiteral("makemmos"))) {
        if (*makemmos < 0 || *makemmos > OrderSubmission::MaximumMakemmos)
            return Err(AppError(QStringLiteral("Ungültiger Wert: makemmos")));
        order.makemmos = static_cast<int>(*makemmos);
    }
    order.hidden = optionalBool(body, QStringLiteral("hidden"));
    if (const std::optional<QString> portrait = optionalString(body, QStringLiteral("portrait"))) {
        const auto decoded =
            QByteArray::fromBase64Encoding(portrait->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw AppError(QStringLiteral("\"portrait\" is not valid Base64"));
        order.portrait = *decoded;
    }
    return Ok(std::move(order));
}

std::span<const OrderSubmission::FieldLimit> OrderSubmission::fieldLimits()
{
    return fieldLimitTable;
}
