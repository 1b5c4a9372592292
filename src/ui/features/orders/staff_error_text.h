#pragma once

#include <QString>

/// What staff read for an order's error. The stored error text is technical English with a
/// code ("Exception: [STAGE4_TIMEOUT] MMOEXPORT timeout: …"); the window shows a German
/// sentence for it first and the stored text, unchanged, under it. Every sentence comes from
/// the one table in staff_error_text.cpp.
class StaffErrorText
{
public:
    StaffErrorText() = delete;

    /// The sentence for `stored`, an order's error text or a processing error's message:
    /// "Exception: " and "Bad state: " are read past, the code in "[CODE] message" picks the
    /// sentence, texts without a code are known by their message. A text the table does not
    /// know gives a general sentence; an empty one gives an empty sentence. Only the first
    /// line counts, as only the first line reaches a processing error.
    static QString sentence(const QString &stored);
};
