/*
 * Simulates the imaging side of a file-based exchange: image files go into the folder that holds
 * the outbox file, and notices naming them are appended to that file. A caller can take a name
 * from freshImageName or bring its own, then pass it to ensureImage and appendNotice. appendNotice
 * does not check that the image exists, so create the image first if a reader may act on the
 * notice at once. Failures come back as Err values with the path in the text, except that a
 * message that cannot be built passes on its own error.
 */
#include "outbox_writer.h"

#include "peers/sidexis/sidexis_message.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace {

// Replaces path separators, dots and percent signs among others, so an id can neither leave the
// folder nor disturb a later arg() call. Different ids may become equal: "a/b" and "a.b" both give
// "a_b".
QString safeName(QString name)
{
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return name;
}

/// A 64 x 64 grey PNG with a bright square whose place tells the images of one patient
/// apart; the text chunk names patient and image.
QByteArray pngImage(const OutboxWriter::Patient &patient, int number)
{
    QImage image(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            line[x] = static_cast<uchar>(40 + (x + y) / 2);
    }
    // Needs number to be 1 or more, as 0 would give -8 and write outside the image. Images 1 to 6
    // get offsets 0 to 40, and image 7 starts again at 0; the square ends at 56 at most, inside
    // the 64 pixels.
    const int offset = (8 * (number - 1)) % 48;
    for (int y = offset; y < offset + 16; ++y) {
        for (int x = offset; x < offset + 16; ++x)
            image.scanLine(y)[x] = 230;
    }
    image.setText(QStringLiteral("Description"),
                  QStringLiteral("sidexis-sim image %1 of patient %2").arg(number).arg(patient.patid));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray textImage(const OutboxWriter::Patient &patient, int number)
{
    return QStringLiteral("sidexis-sim image %1 of patient %2 (%3, %4)\n")
        .arg(number)
        .arg(patient.patid, patient.lastname, patient.firstname)
        .toUtf8();
}

} // namespace

OutboxWriter::OutboxWriter(QString outboxPath)
    : m_outboxPath(std::move(outboxPath))
{
}

QString OutboxWriter::folder() const
{
    return QFileInfo(m_outboxPath).absolutePath();
}

Result<void> OutboxWriter::checkWritable() const
{
    const QFileInfo dir(folder());
    if (!dir.isDir())
        return Err(AppError(QStringLiteral("outbox folder %1 does not exist").arg(folder())));
    const QFileInfo outbox(m_outboxPath);
    if (outbox.exists() && !outbox.isFile())
        return Err(AppError(QStringLiteral("outbox %1 is not a file").arg(m_outboxPath)));
    // A missing outbox has to be created by the first append, so then the folder's permission
    // counts.
    if (outbox.exists() ? !outbox.isWritable() : !dir.isWritable())
        return Err(AppError(QStringLiteral("outbox %1 is not writable").arg(m_outboxPath)));
    return Ok();
}

QString OutboxWriter::freshImageName(const QString &patid)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir dir(folder());
    for (;;) {
        // The counter is never reset, so two names made within the same second still differ.
        const QString name = QStringLiteral("sim-%1-%2-%3.png").arg(safeName(patid), stamp).arg(++m_sequence);
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

Result<void> OutboxWriter::ensureImage(const QString &name, const Patient &patient, int number) const
{
    const QString path = QDir(folder()).filePath(name);
    if (QFileInfo::exists(path))
        return Ok();
    const QByteArray content = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
        ? pngImage(patient, number)
        : textImage(patient, number);
    QSaveFile file(path);
    // If the write falls short, commit() is not reached and QSaveFile drops its temporary file,
    // leaving nothing under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return Err(AppError(QStringLiteral("cannot write image %1: %2").arg(path, file.errorString())));
    return Ok();
}

Result<void> OutboxWriter::appendNotice(const Patient &patient, const QString &name, const QString &imageType,
                                        const QDateTime &taken) const
{
    // Velmora does not read the eighth field; the file name comes after it.
    const Result<QByteArray> message = SidexisMessage::build(
        'M', {patient.lastname, patient.firstname, patient.birthday, patient.patid, imageType,
              taken.toString(QStringLiteral("dd.MM.yyyy")), taken.toString(QStringLiteral("HH:mm:ss")), QString(),
              name});
    // Returns before the outbox is opened, so a message that fails to build leaves it untouched.
    if (message.isErr())
        return Err(message.error());
    QFile outbox(m_outboxPath);
    // Unbuffered: the message is one write call, so it never interleaves with another writer's.
    if (!outbox.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Err(AppError(QStringLiteral("cannot open outbox %1: %2").arg(m_outboxPath, outbox.errorString())));
    if (outbox.write(message.value()) != message.value().size())
        return Err(AppError(QStringLiteral("cannot write outbox %1: %2").arg(m_outboxPath, outbox.errorString())));
    return Ok();
}
