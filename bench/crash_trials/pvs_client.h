#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// The practice-management side of the REST API, as `curl` calls: submitting an order and
/// asking which orders are ready.
class PvsClient
{
public:
    struct Answer
    {
        /// 0 when no answer came (connection refused or cut, e.g. by a kill).
        int status = 0;
        QByteArray body;
    };

    explicit PvsClient(quint16 port);

    Answer submit(const QByteArray &json) const;
    /// The keys listed by GET /api/v1/orders/ready; none when no answer came.
    std::optional<QStringList> readyOrders() const;

    /// The "uuid" of a submission's answer.
    static QString uuidOf(const QByteArray &body);

private:
    Answer _call(const QStringList &arguments) const;

    quint16 m_port;
};
