/*
 * Copies a listed image's fields into a partial row, converting only the date, and leaves the
 * other columns unset.
 */
#include "domain/services/vdds_image_row.h"

#include "foundation/utils/vdds_date_utils.h"

PartialMmo vddsImageRow(const QString &orderKey, const VddsMmoInfo &info)
{
    PartialMmo row;
    row.patientUuid = orderKey;
    row.mmoid = info.mmoid;
    // Without a date the parser is not called and the column stays none.
    row.datum = info.date ? VddsDateUtils::parse(*info.date) : std::nullopt;
    row.zeit = info.time;
    row.type = info.type;
    row.typenr = info.typenr;
    row.comment = info.comment;
    row.teeth = info.teeth;
    row.ext = info.ext;
    row.xraycomment = info.xraycomment;
    row.xrayms = info.xrayms;
    row.xraycurrent = info.xraycurrent;
    row.xrayvoltage = info.xrayvoltage;
    return row;
}
