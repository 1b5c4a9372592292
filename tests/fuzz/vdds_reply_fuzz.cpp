// What an exchange program wrote back, read as the image list and the export list of its
// reply, with the counts taken from the reply itself as the exchanges do.

#include "foundation/utils/ini_parser.h"
#include "peers/vdds/vdds_reply.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// With 70 entries present, exactly these 64 may come back, while `present` still says 70.
constexpr int MaxImages = 64;

// The count is read from the reply under test, so it can be missing, negative or far larger than
// the entries that follow.
void checkImageList(const IniDocument &reply)
{
    const int count = VddsReply::wholeNumberOrZero(reply.value(QStringLiteral("MMOS"), QStringLiteral("COUNT")));
    const VddsReply::ImageList list = VddsReply::imageEntries(reply, count, MaxImages);
    const qsizetype taken = list.listed.mmos.size();
    fuzzCheck(taken <= MaxImages, "an image list holds at most the cap");
    // The floor of zero keeps the bound right for a negative count: COUNT=-3 must give an empty
    // list, and its 0 entries would otherwise be compared with -3.
    fuzzCheck(taken <= std::max(0, count), "an image list holds at most the reply's count");
    fuzzCheck(taken == std::min<qsizetype>(list.present, MaxImages), "only entries beyond the cap are left out");
    fuzzCheck(list.present <= reply.sectionNames().size(), "only sections present are taken");
    for (const VddsMmoInfo &image : list.listed.mmos) {
        fuzzCheck(image.ext == image.ext.toLower(), "extensions are lower case");
        fuzzCheck(!image.ext.contains(QLatin1Char('/')) && !image.ext.contains(QLatin1Char('\\'))
                      && !image.ext.contains(QLatin1Char(':')),
                  "extensions never lead out of the image store");
        if (image.xrayms)
            fuzzCheck(std::isfinite(*image.xrayms), "measurements are finite");
    }
}

// `present` counts the paths before the cap is applied, so comparing it with the list shows that
// nothing but the cap drops a file.
void checkExportList(const IniDocument &reply, bool windowsPaths)
{
    const VddsReply::ExportList list = VddsReply::exportedImages(reply, windowsPaths, MaxImages);
    fuzzCheck(list.exported.images.size() == std::min<qsizetype>(list.present, MaxImages),
              "only exported files beyond the cap are left out");
    fuzzCheck(list.present <= reply.entries(QStringLiteral("MMOPATH")).size(), "only paths present are taken");
    for (const VddsImageResult &image : list.exported.images) {
        fuzzCheck(!image.path.isEmpty(), "an exported file has a path");
        // The slash rule holds for Windows paths alone; with the flag off, a forward slash is an
        // ordinary separator.
        if (windowsPaths)
            fuzzCheck(!image.path.contains(QLatin1Char('/')), "Windows paths have no forward slash");
    }
}

} // namespace

// The parsed reply is const, so the image check and both path modes look at the same document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const IniDocument reply = IniParser::parseBytes(bytes);
    checkImageList(reply);
    checkExportList(reply, false);
    checkExportList(reply, true);
    return 0;
}
