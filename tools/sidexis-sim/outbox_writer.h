#pragma once

#include "foundation/errors/result.h"

#include <QDateTime>
#include <QString>

/// Plays the imaging system's side of its outbox: writes image files into the outbox's
/// folder and appends one image notice (M message) per image to the outbox file, the way
/// Velmora's SidexisInboxService reads them.
class OutboxWriter
{
public:
    /// The patient an image belongs to, as the notice names it.
    struct Patient
    {
        QString lastname;
        QString firstname;
        /// DD.MM.YYYY or empty.
        QString birthday;
        QString patid;
    };

    explicit OutboxWriter(QString outboxPath);

    QString outboxPath() const { return m_outboxPath; }
    /// The folder the outbox lies in; image files go there.
    QString folder() const;

    /// Err when the outbox's folder is missing, or the outbox (or, while there is none, its
    /// folder) is not writable.
    Result<void> checkWritable() const;

    /// A file name in the outbox folder that no file has yet, for the patient's next image.
    QString freshImageName(const QString &patid);

    /// Creates the image file `name` in the outbox folder unless it exists: a small PNG
    /// (for .png names) or a short text naming the patient (any other name), written
    /// beside and renamed, so it appears whole.
    Result<void> ensureImage(const QString &name, const Patient &patient, int number) const;

    /// Appends the notice for image `name` with one write call.
    Result<void> appendNotice(const Patient &patient, const QString &name, const QString &imageType,
                              const QDateTime &taken) const;

private:
    QString m_outboxPath;
    int m_sequence = 0;
};
