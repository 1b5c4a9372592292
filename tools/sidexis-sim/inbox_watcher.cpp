/*
 * Drains the inbox one entry at a time: pass() takes the next entry from the reader, handles it by
 * its token and only then finishes it, so an error on the way leaves that entry unfinished for a
 * later pass. An N message with a patient number goes on to the outbox writer, which gets an image
 * file and a notice per image, and the progress is noted on the entry after each one. X messages
 * and unknown tokens are only reported.
 */
#include "inbox_watcher.h"

#include "outbox_writer.h"

#include "foundation/utils/cp850_codec.h"
#include "peers/sidexis/sidexis_message.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString ImageType = QStringLiteral("OPG");

/// The decoded fields of a message: the pieces after the token, without the empty piece
/// the last terminator leaves.
QStringList fields(const QList<QByteArray> &pieces)
{
    QStringList result;
    // Starting at 2 and stopping before the last piece, five pieces give two fields, from pieces 2
    // and 3; three or fewer give an empty list.
    for (qsizetype i = 2; i + 1 < pieces.size(); ++i)
        result.append(Cp850Codec::decodeBytes(pieces.at(i)));
    return result;
}

QString person(const QString &patid, const QString &lastname, const QString &firstname)
{
    return QStringLiteral("%1 %2, %3").arg(patid, lastname, firstname);
}

} // namespace

// The reader is built from the member m_inboxPath because the parameter has been moved from by
// then, so m_inboxPath must stay declared before m_reader. The outbox is held by reference and
// must outlive the watcher.
InboxWatcher::InboxWatcher(QString inboxPath, OutboxWriter &outbox, int imagesPerPatient, Report report)
    : m_inboxPath(std::move(inboxPath))
    , m_outbox(outbox)
    , m_imagesPerPatient(imagesPerPatient)
    , m_report(std::move(report))
    , m_reader(m_inboxPath, GracePeriod)
{
}

Result<void> InboxWatcher::pass()
{
    for (;;) {
        Result<std::optional<SidexisOutboxReader::Entry>> next = m_reader.next();
        if (next.isErr())
            return Err(next.error());
        if (!next.value())
            return Ok();
        const SidexisOutboxReader::Entry entry = *next.value();
        if (Result<void> handled = _handle(entry); handled.isErr())
            return handled;
        // Finishing comes after handling: the other way round, a failed answer would lose its
        // message.
        if (Result<void> finished = m_reader.finish(entry); finished.isErr())
            return finished;
    }
}

bool InboxWatcher::isIdle() const
{
    const QFileInfo inbox(m_inboxPath);
    return !m_reader.holdsTakenFiles() && (!inbox.exists() || inbox.size() == 0);
}

Result<void> InboxWatcher::_handle(const SidexisOutboxReader::Entry &entry)
{
    // Ok here lets pass() finish the empty entry and go on to the next.
    if (entry.bytes.isEmpty())
        return Ok();
    const QList<QByteArray> pieces = SidexisMessage::pieces(entry.bytes);
    const QStringList values = fields(pieces);
    switch (SidexisMessage::token(pieces)) {
    case 'N':
        // lastname, firstname, birthday, patid, sex, doctor, sender, receiver
        m_report(QStringLiteral("N ") + person(values.value(3), values.value(0), values.value(1)));
        // value() yields an empty string past the end, so a message cut short before the fourth
        // field also ends here.
        if (values.value(3).isEmpty()) {
            m_report(QStringLiteral("  no patient number: no images"));
            return Ok();
        }
        return _answerPatient(values, entry);
    case 'X': {
        // time stamp, lastname, firstname, birthday, patid, sex, pregnancy, image type, note, ...
        const QString type = values.value(7);
        m_report(QStringLiteral("X ") + person(values.value(4), values.value(1), values.value(2))
                 + (type.isEmpty() ? QString() : QLatin1Char(' ') + type));
        return Ok();
    }
    default:
        m_report(QStringLiteral("? %1 bytes skipped").arg(entry.bytes.size()));
        return Ok();
    }
}

// With three images per patient and a note of "1", the loop runs for 2 and 3. A missing or
// non-numeric note counts as 0 and starts at 1; zero images per patient answers nothing.
Result<void> InboxWatcher::_answerPatient(const QStringList &values, const SidexisOutboxReader::Entry &entry)
{
    const OutboxWriter::Patient patient{values.value(0), values.value(1), values.value(2), values.value(3)};
    // The note counts the images already answered, should an earlier pass have failed midway.
    for (int number = entry.note.value_or(QString()).toInt() + 1; number <= m_imagesPerPatient; ++number) {
        const QString name = m_outbox.freshImageName(patient.patid);
        // The file is written before the notice that names it, and the number is noted last, so it
        // counts only once both have succeeded.
        if (Result<void> written = m_outbox.ensureImage(name, patient, number); written.isErr())
            return written;
        if (Result<void> appended = m_outbox.appendNotice(patient, name, ImageType, QDateTime::currentDateTime());
            appended.isErr())
            return appended;
        if (Result<void> noted = m_reader.note(entry, QString::number(number)); noted.isErr())
            return noted;
        m_report(QStringLiteral("M %1 %2").arg(patient.patid, name));
    }
    return Ok();
}
