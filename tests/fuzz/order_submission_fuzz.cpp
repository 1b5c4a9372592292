// The order submission body: JSON validation into a new order.

#include "core/utils/vdds_date_utils.h"
#include "data/api/order_submission.h"
#include "fuzz_check.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool holdsControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

void insertText(QJsonObject &body, const char *key, const std::optional<QString> &value)
{
    if (value)
        body.insert(QLatin1String(key), *value);
}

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
    if (order.makemmos)
        body.insert(QStringLiteral("makemmos"), *order.makemmos);
    if (order.portrait)
        body.insert(QStringLiteral("portrait"), QString::fromLatin1(order.portrait->toBase64()));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void checkOrder(const NewPatient &order)
{
    for (const QString *text : {&order.bvs, &order.patid, &order.lastname, &order.firstname})
        fuzzCheck(!holdsControlCharacters(*text), "required texts of an accepted order hold no control character");
    for (const std::optional<QString> *text : {&order.sex, &order.doctor, &order.client, &order.hinweis, &order.imagetype})
        fuzzCheck(!*text || !holdsControlCharacters(**text), "texts of an accepted order hold no control character");
    for (const std::optional<QDateTime> *date : {&order.birthday, &order.date})
        fuzzCheck(!*date || (*date)->isValid(), "dates of an accepted order are valid");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const Result<NewPatient> read = OrderSubmission::read(body);
        if (read.isErr()) {
            fuzzCheck(!read.error().message().isEmpty(), "a refused body is answered with a reason");
            return 0;
        }
        checkOrder(read.value());
        // The order written out as a body again reads back the same.
        const Result<NewPatient> again = OrderSubmission::read(bodyOf(read.value()));
        fuzzCheck(again.isOk() && again.value() == read.value(), "an accepted order reads back from its own body");
    } catch (const AppError &) {
        // A wrongly typed value: the generic 500 answer.
    }
    return 0;
}
