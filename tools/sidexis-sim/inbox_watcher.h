#pragma once

#include "foundation/errors/result.h"
#include "peers/sidexis/sidexis_outbox_reader.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class OutboxWriter;

/// Plays the imaging system's side of its inbox: takes the messages Velmora appends (with
/// Velmora's own outbox reader, so a message is neither lost nor taken twice: the inbox is
/// renamed to "<inbox>.work" and the read offset kept in "<inbox>.progress"), reports each
/// one, and answers every patient (N message) with its images in the outbox.
class InboxWatcher
{
public:
    /// Receives one line of report per message and per image notice.
    using Report = std::function<void(const QString &line)>;

    /// How long a taken inbox must stay unchanged before it is deleted: Velmora holds it
    /// open only for the two writes of one order.
    static constexpr std::chrono::milliseconds GracePeriod{500};

    InboxWatcher(QString inboxPath, OutboxWriter &outbox, int imagesPerPatient, Report report);

    /// Handles every whole message there is now; Err when the inbox or the outbox failed
    /// (the message in hand is handled again by the next pass).
    Result<void> pass();

    /// Whether nothing is left: no taken inbox pending and no new inbox with content.
    bool isIdle() const;

private:
    Result<void> _handle(const SidexisOutboxReader::Entry &entry);
    Result<void> _answerPatient(const QStringList &values, const SidexisOutboxReader::Entry &entry);

    QString m_inboxPath;
    OutboxWriter &m_outbox;
    int m_imagesPerPatient;
    Report m_report;
    SidexisOutboxReader m_reader;
};
