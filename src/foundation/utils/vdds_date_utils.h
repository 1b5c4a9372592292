#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// The eight-digit date form YYYYMMDD that imaging systems and the PVS exchange: a
/// calendar day without time of day or zone, read as local midnight.
class VddsDateUtils
{
public:
    VddsDateUtils() = delete;

    /// The calendar day of the date-time as it stands (no zone conversion), zero-padded
    /// to YYYYMMDD ("09990101"), years counted as `parse` reads them (1 BC is "0000"). The
    /// time of day is ignored.
    static QString format(const QDateTime &dateTime);

    /// Local midnight of the day written as YYYYMMDD; none unless the text has exactly
    /// eight characters and each group is a decimal number (a sign and surrounding
    /// spaces within a group are accepted). A month or day out of range rolls over into
    /// the neighbouring month or year ("20240230" is 1 March 2024); none when that rolls
    /// out of the years -999 to 9999, which eight characters cannot write.
    static std::optional<QDateTime> parse(const QString &text);

    /// Whether the text has the form `parse` reads (eight characters, three decimal groups)
    /// but its numbers name no day as written: a month outside 1 to 12, a day its month does
    /// not have, or a year before 1 AD. `parse` rolls such a text over, or reads none when
    /// that leaves the four-digit years; a caller that must take the day as written refuses
    /// it instead.
    static bool namesNoDay(const QString &text);
};
