#pragma once

#include "foundation/utils/ini_document.h"
#include "domain/services/vdds_stage3_result.h"
#include "domain/services/vdds_stage4_result.h"

#include <QList>
#include <QString>

#include <optional>

/// Reads what an imaging system's exchange program wrote back: the image entries of a
/// PATDATIMPORT or MMOINFEXPORT reply and the exported files of an MMOEXPORT reply. The
/// counts in a reply are the system's word: only the sections and keys present are walked,
/// in number order, and at most `maxImages` of them are taken, so a reply of a few bytes
/// can neither stall the caller nor make it allocate without bound. Reads only; what it
/// left out is told in the result, for the caller's log.
class VddsReply
{
public:
    VddsReply() = delete;

    /// An image extension that cannot be part of a file name, dropped from its entry.
    struct RefusedExtension
    {
        QString mmoid;
        QString ext;
    };

    struct ImageList
    {
        VddsStage3Result listed;
        /// Entries present in the reply (up to its count), before the cap.
        qsizetype present = 0;
        QList<RefusedExtension> refusedExtensions;
    };

    struct ExportList
    {
        VddsStage4Result exported;
        /// Exported files named in the reply (up to its count), before the cap.
        qsizetype present = 0;
    };

    /// The entries of the [MMO{n}] sections present for n = 1 ... `count`.
    static ImageList imageEntries(const IniDocument &reply, int count, int maxImages);
    /// The pairs of [MMOIDS] MMOID{j} and [MMOPATH] MMOID{j} for j = 1 ... [MMOIDS] COUNT,
    /// pairs without a path dropped; with `windowsPaths` every "/" of a path becomes "\".
    static ExportList exportedImages(const IniDocument &reply, bool windowsPaths, int maxImages);

    /// A status number of the reply; missing or unreadable counts as 0.
    static int wholeNumberOrZero(const std::optional<QString> &text);
};
