/*
 * Turns the INI text of an imaging system's reply into typed image entries and exported paths.
 * Both list readers first collect the numbers really present, through numberAfter, then apply the
 * cap and only then read the details by number. The reply's count therefore serves only as an
 * upper limit and never as a loop bound or an allocation size. Values that do not parse become
 * absent or 0 instead of failing the reply.
 */
#include "peers/vdds/vdds_reply.h"

#include "foundation/utils/plain_file_name.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QString optionalText(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

// The whole text must be a decimal number: "12" gives 12, while "12 mm" or "1.5" gives no value.
std::optional<int> wholeNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// "nan" and "inf" parse as doubles but are no measurements.
std::optional<double> decimalNumber(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The n of a name `prefix` + n with 1 <= n <= count, written without sign or leading zeros.
std::optional<int> numberAfter(const QString &name, const QString &prefix, int count)
{
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = name.sliced(prefix.size());
    bool ok = false;
    const int index = digits.toInt(&ok, 10);
    // Comparing with the number written afresh enforces the plain spelling: "7" passes, "07" and
    // "+7" both parse as 7 but are refused. The caller can so rebuild the name from the number,
    // apart from letter case.
    if (ok && index >= 1 && index <= count && QString::number(index) == digits)
        return index;
    return std::nullopt;
}

VddsMmoInfo imageEntry(const IniDocument &reply, int index, QList<VddsReply::RefusedExtension> &refused)
{
    const QString section = QStringLiteral("MMO") + QString::number(index);
    const auto key = [&reply, &section](const char *name) { return reply.value(section, QLatin1String(name)); };
    VddsMmoInfo info;
    info.mmoid = optionalText(key("MMOID"));
    if (const std::optional<QString> ext = key("EXT")) {
        // The extension becomes part of the image store's file name.
        if (ext->isEmpty() || PlainFileName::accepts(*ext)) {
            // "JPG" is stored as "jpg". An empty extension is accepted as it is and not reported
            // as refused.
            info.ext = ext->toLower();
        } else {
            info.ext = QString();
            refused.append({info.mmoid, *ext});
        }
    }
    info.date = key("DATE");
    info.time = key("TIME");
    info.type = key("TYPE");
    info.typenr = wholeNumber(key("TYPENR"));
    info.comment = key("COMMENT");
    info.teeth = key("TEETH");
    info.xraycomment = key("XRAYCOMMENT");
    info.xrayms = decimalNumber(key("XRAYMS"));
    info.xraycurrent = decimalNumber(key("XRAYCURRENT"));
    info.xrayvoltage = decimalNumber(key("XRAYVOLTAGE"));
    return info;
}

} // namespace

VddsReply::ImageList VddsReply::imageEntries(const IniDocument &reply, int count, int maxImages)
{
    const QString prefix = QStringLiteral("MMO");
    QList<int> present;
    for (const QString &name : reply.sectionNames()) {
        if (const std::optional<int> index = numberAfter(name, prefix, count))
            present.append(*index);
    }
    std::sort(present.begin(), present.end());
    // Names that differ only in letter case give the same number, so repeats are removed; unique
    // needs the sorted order for that.
    present.erase(std::unique(present.begin(), present.end()), present.end());

    ImageList list;
    list.present = present.size();
    // With 1, 2, 5 and 9 present and maxImages 3, entry 9 is dropped and list.present stays 4. A
    // negative limit counts as 0.
    if (present.size() > maxImages)
        present.resize(std::max(0, maxImages));
    for (const int index : present)
        list.listed.mmos.append(imageEntry(reply, index, list.refusedExtensions));
    return list;
}

VddsReply::ExportList VddsReply::exportedImages(const IniDocument &reply, bool windowsPaths, int maxImages)
{
    const QString idPrefix = QStringLiteral("MMOID");
    const int count = wholeNumberOrZero(reply.value(QStringLiteral("MMOIDS"), QStringLiteral("COUNT")));
    std::map<int, QString> pathsByIndex;
    for (const auto &[key, path] : reply.entries(QStringLiteral("MMOPATH"))) {
        if (path.isEmpty())
            continue;
        // emplace keeps the first path found for a number; a later key with the same number
        // changes nothing. The map also supplies the number order needed for the cap.
        if (const std::optional<int> index = numberAfter(key, idPrefix, count))
            pathsByIndex.emplace(*index, path);
    }

    ExportList list;
    list.present = static_cast<qsizetype>(pathsByIndex.size());
    if (pathsByIndex.size() > static_cast<size_t>(std::max(0, maxImages)))
        pathsByIndex.erase(std::next(pathsByIndex.begin(), std::max(0, maxImages)), pathsByIndex.end());
    for (const auto &[index, path] : pathsByIndex) {
        const QString mmoid = optionalText(reply.value(QStringLiteral("MMOIDS"), idPrefix + QString::number(index)));
        // The path is copied before replacing because replace changes its string in place and the
        // map's value is const here.
        list.exported.images.append(
            {mmoid, windowsPaths ? QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')) : path});
    }
    return list;
}

// Unlike wholeNumber, this cannot tell a missing value from a real 0. An unreadable READY thus
// means not ready, and an unreadable ERRORLEVEL means no error.
int VddsReply::wholeNumberOrZero(const std::optional<QString> &text)
{
    if (!text)
        return 0;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    return ok ? value : 0;
}
