#pragma once

#include "foundation/errors/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

/// An image notice (M token) that a Sidexis-type imaging system wrote into its outbox, read
/// from one message: the patient, the image's data and file name, and the keys under which
/// the rows it gives are stored. Reads only; nothing here touches a file or the store.
struct SidexisNotice
{
    /// As received; may be empty.
    QString lastname;
    QString firstname;
    /// None unless the message holds a DD.MM.YYYY date (see parseDate).
    std::optional<QDateTime> birthday;
    /// Never empty.
    QString patid;
    std::optional<QString> imageType;
    std::optional<QDateTime> imageDate;
    std::optional<QString> imageTime;
    /// The image's file, beside the outbox: a plain name (PlainFileName), never empty.
    QString fileName;
    /// Key of the image row.
    QString imageKey;
    /// Key of the order created for the image when no order waits for the patient.
    QString newOrderKey;

    /// The notice in `message` (a framed message or a line, as SidexisMessage::pieces cuts
    /// it) that the outbox reader handed out under `messageKey` with `note`. The keys are
    /// made from `messageKey`, so a message handed out again gives the same ones; a note of
    /// two words ("<image key> <order key>") comes from an earlier version, which noted the
    /// keys once the image row existed, and stands instead.
    ///
    /// None when the message is no image notice to act on: another token, fewer than nine
    /// fields, no patient number or no file name. Err when the notice names a file that may
    /// not be taken (one that would lead out of the outbox folder); its message is the line
    /// to log.
    static Result<std::optional<SidexisNotice>> read(const QByteArray &message, const QString &messageKey,
                                                     const std::optional<QString> &note);

    /// A date of the form DD.MM.YYYY as local midnight; none for any other text.
    static std::optional<QDateTime> parseDate(const QString &text);

    /// The file name's extension without its dot; empty when it has none.
    QString extension() const;
    /// The name under which the image is kept in the image store: its key and extension.
    QString storedFileName() const;

    friend bool operator==(const SidexisNotice &, const SidexisNotice &) = default;
};
