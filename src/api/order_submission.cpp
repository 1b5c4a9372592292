#include "api/order_submission.h"

#include "foundation/utils/vdds_date_utils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

/// Reads the body's values by their type. A key given as null counts as absent; the first value
/// of another type is kept as the fault (the request is malformed) and reads as absent.
class TypedFields
{
public:
    explicit TypedFields(QJsonObject body)
        : m_body(std::move(body))
    {
    }

    const QJsonObject &body() const { return m_body; }
    const std::optional<QString> &fault() const { return m_fault; }

    std::optional<QString> string(const QString &key)
    {
        const QJsonValue value = m_body.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            _fail(QStringLiteral("\"%1\" is not a string").arg(key));
            return std::nullopt;
        }
        return value.toString();
    }

    bool boolean(const QString &key)
    {
        const QJsonValue value = m_body.value(key);
        if (value.isUndefined() || value.isNull())
            return false;
        if (!value.isBool()) {
            _fail(QStringLiteral("\"%1\" is not a boolean").arg(key));
            return false;
        }
        return value.toBool();
    }

    /// Any whole number: whether it is in range is the caller's to say, with a 400 of its own.
    std::optional<double> wholeNumber(const QString &key)
    {
        const QJsonValue value = m_body.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const double number = value.toDouble();
        if (!value.isDouble() || std::floor(number) != number) {
            _fail(QStringLiteral("\"%1\" is not an integer").arg(key));
            return std::nullopt;
        }
        return number;
    }

    std::optional<QDateTime> date(const QString &key)
    {
        const std::optional<QString> text = string(key);
        return text ? VddsDateUtils::parse(*text) : std::nullopt;
    }

private:
    void _fail(QString fault)
    {
        if (!m_fault)
            m_fault = std::move(fault);
    }

    QJsonObject m_body;
    std::optional<QString> m_fault;
};

OrderSubmission::Refusal refused(QString text)
{
    return {false, AppError(std::move(text))};
}

OrderSubmission::Refusal malformed(QString text)
{
    return {true, AppError(std::move(text))};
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

OrderSubmission::Reading OrderSubmission::read(const QByteArray &text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refused(QStringLiteral("Invalid JSON body"));
    TypedFields fields(document.object());
    const QJsonObject &body = fields.body();

    const std::optional<QString> bvs = fields.string(QStringLiteral("bvs"));
    const std::optional<QString> patid = fields.string(QStringLiteral("patid"));
    const std::optional<QString> lastname = fields.string(QStringLiteral("lastname"));
    const std::optional<QString> firstname = fields.string(QStringLiteral("firstname"));
    if (fields.fault())
        return malformed(*fields.fault());
    if (!bvs || !patid || !lastname || !firstname)
        return refused(QStringLiteral("Missing required fields: bvs, patid, lastname, firstname"));
    if (const std::optional<QString> field = fieldTooLong(body))
        return refused(QStringLiteral("Feld zu lang: ") + *field);
    if (const std::optional<QString> field = fieldWithControlCharacters(body))
        return refused(QStringLiteral("Invalid characters in field: ") + *field);
    if (const std::optional<QString> field = fieldWithoutDay(body))
        return refused(QStringLiteral("Ungültiges Datum: ") + *field);

    NewPatient order;
    order.bvs = *bvs;
    order.patid = *patid;
    order.lastname = *lastname;
    order.firstname = *firstname;
    order.birthday = fields.date(QStringLiteral("birthday"));
    order.date = fields.date(QStringLiteral("date"));
    order.sex = fields.string(QStringLiteral("sex"));
    order.doctor = fields.string(QStringLiteral("doctor"));
    order.client = fields.string(QStringLiteral("client"));
    order.hinweis = fields.string(QStringLiteral("hinweis"));
    order.imagetype = fields.string(QStringLiteral("imagetype"));
    order.pregnancy = fields.boolean(QStringLiteral("pregnancy"));
    const std::optional<double> makemmos = fields.wholeNumber(QStringLiteral("makemmos"));
    if (fields.fault())
        return malformed(*fields.fault());
    if (makemmos) {
        if (*makemmos < 0 || *makemmos > OrderSubmission::MaximumMakemmos)
            return refused(QStringLiteral("Ungültiger Wert: makemmos"));
        order.makemmos = static_cast<int>(*makemmos);
    }
    order.hidden = fields.boolean(QStringLiteral("hidden"));
    const std::optional<QString> portrait = fields.string(QStringLiteral("portrait"));
    if (fields.fault())
        return malformed(*fields.fault());
    if (portrait) {
        const auto decoded =
            QByteArray::fromBase64Encoding(portrait->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return malformed(QStringLiteral("\"portrait\" is not valid Base64"));
        order.portrait = *decoded;
    }
    return order;
}

std::span<const OrderSubmission::FieldLimit> OrderSubmission::fieldLimits()
{
    return fieldLimitTable;
}
