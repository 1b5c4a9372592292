#pragma once

#include "domain/services/processing_error.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

class IPatientRepository;
class ProcessingService;

/// The processing loop's failures as conditions rather than events: the loop reports an
/// order's failure again on every retry, this passes it on once, and again only when its
/// text changes. A failure ends when its order has no error any more (cleared, moved on to
/// another state, hidden or deleted); `recheck` looks, and is called whenever orders change.
class ProcessingFailures : public QObject
{
    Q_OBJECT

public:
    ProcessingFailures(ProcessingService &source, IPatientRepository &orders, QObject *parent = nullptr);

    /// Looks whether the orders of the current failures still have an error.
    void recheck();

    /// The current failures by order key.
    const QHash<QString, ProcessingError> &current() const { return m_current; }

Q_SIGNALS:
    /// An order failed, or failed with another text than before.
    void failureStarted(ProcessingError error);
    /// The order's failure is over.
    void failureEnded(QString orderKey);

private:
    void _reported(const ProcessingError &error);
    static QCoro::Task<> _check(QPointer<ProcessingFailures> self);

    IPatientRepository &m_orders;
    QHash<QString, ProcessingError> m_current;
    bool m_checking = false;
    bool m_checkAgain = false;
};
