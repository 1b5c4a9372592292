#pragma once

#include <QList>
#include <QMap>
#include <QString>

/// One exchange that has been asked for and has not ended: waiting for its system's turn
/// (no file yet) or running.
struct ExchangeInProgress
{
    /// The order's key.
    QString orderId;
    /// "PATDATIMPORT", "MMOINFEXPORT" or "MMOEXPORT".
    QString exchange;
    /// The exchange file, empty while the exchange waits for its turn.
    QString filePath;
};

/// The exchanges that run now, so that a stop can tell which of them it interrupts.
class ExchangesInProgress
{
public:
    /// Notes an exchange that has been asked for; the number returned names it below.
    quint64 begin(QString orderId, QString exchange);
    /// Its exchange file, once it has one.
    void setFile(quint64 id, QString filePath);
    void end(quint64 id);

    /// In the order they began.
    QList<ExchangeInProgress> list() const { return m_running.values(); }
    bool isEmpty() const { return m_running.isEmpty(); }

private:
    quint64 m_nextId = 1;
    QMap<quint64, ExchangeInProgress> m_running;
};
