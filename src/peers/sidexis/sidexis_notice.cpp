#include "peers/sidexis/sidexis_notice.h"

#include "foundation/utils/cp850_codec.h"
#include "foundation/utils/plain_file_name.h"
#include "peers/sidexis/sidexis_message.h"

#include <QList>
#include <QStringList>
#include <QUuid>

namespace {

// Pieces as SidexisMessage::pieces numbers them: 0 the low length byte, 1 the token letter,
// then the fields.
constexpr qsizetype LastnamePiece = 2;
constexpr qsizetype FirstnamePiece = 3;
constexpr qsizetype BirthdayPiece = 4;
constexpr qsizetype PatidPiece = 5;
constexpr qsizetype ImageTypePiece = 6;
constexpr qsizetype ImageDatePiece = 7;
constexpr qsizetype ImageTimePiece = 8;
constexpr qsizetype FileNamePiece = 10;

std::optional<QString> noneIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

/// A UUID (version 5) that stands for one effect of the message with the key `messageKey`.
QString derivedKey(const QString &messageKey, const char *effect)
{
    static const QUuid space(QStringLiteral("{6c3e1b0a-5f0e-4e0b-9a53-2f4d8e7c1a90}"));
    return QUuid::createUuidV5(space, messageKey + QLatin1Char('/') + QLatin1String(effect))
        .toString(QUuid::WithoutBraces);
}

} // namespace

Result<std::optional<SidexisNotice>> SidexisNotice::read(const QByteArray &message, const QString &messageKey,
                                                         const std::optional<QString> &note)
{
    const QList<QByteArray> pieces = SidexisMessage::pieces(message);
    if (message.isEmpty() || SidexisMessage::token(pieces) != 'M' || pieces.size() <= FileNamePiece)
        return Ok(std::optional<SidexisNotice>());
    // Names and the file name are code page 850; dates and the time are digits, taken one
    // character per byte.
    SidexisNotice notice;
    notice.lastname = Cp850Codec::decodeBytes(pieces.at(LastnamePiece));
    notice.firstname = Cp850Codec::decodeBytes(pieces.at(FirstnamePiece));
    notice.birthday = parseDate(QString::fromLatin1(pieces.at(BirthdayPiece)));
    notice.patid = Cp850Codec::decodeBytes(pieces.at(PatidPiece));
    notice.imageType = noneIfEmpty(Cp850Codec::decodeBytes(pieces.at(ImageTypePiece)));
    notice.imageDate = parseDate(QString::fromLatin1(pieces.at(ImageDatePiece)));
    notice.imageTime = noneIfEmpty(QString::fromLatin1(pieces.at(ImageTimePiece)));
    notice.fileName = Cp850Codec::decodeBytes(pieces.at(FileNamePiece));
    if (notice.patid.isEmpty() || notice.fileName.isEmpty())
        return Ok(std::optional<SidexisNotice>());
    // The name comes from outside: it may only name a file beside the outbox.
    if (!PlainFileName::accepts(notice.fileName)) {
        return Err(AppError(QStringLiteral("SIDEXIS M-Token mit unzulässigem Dateinamen übersprungen: %1 – %2")
                                .arg(notice.patid, notice.fileName)));
    }

    notice.imageKey = derivedKey(messageKey, "image");
    notice.newOrderKey = derivedKey(messageKey, "order");
    const QStringList noted = note.value_or(QString()).split(QLatin1Char(' '));
    if (note && noted.size() == 2) {
        notice.imageKey = noted.at(0);
        notice.newOrderKey = noted.at(1);
    }
    return Ok(std::optional<SidexisNotice>(std::move(notice)));
}

std::optional<QDateTime> SidexisNotice::parseDate(const QString &text)
{
    if (text.size() != 10)
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    bool dayOk = false;
    bool monthOk = false;
    bool yearOk = false;
    const int day = parts.at(0).toInt(&dayOk);
    const int month = parts.at(1).toInt(&monthOk);
    const int year = parts.at(2).toInt(&yearOk);
    if (!dayOk || !monthOk || !yearOk)
        return std::nullopt;
    // Out-of-range days and months roll over into the following month or year.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0));
}

QString SidexisNotice::extension() const
{
    return fileName.contains(QLatin1Char('.')) ? fileName.section(QLatin1Char('.'), -1) : QString();
}

QString SidexisNotice::storedFileName() const
{
    const QString suffix = extension();
    return suffix.isEmpty() ? imageKey : imageKey + QLatin1Char('.') + suffix;
}
