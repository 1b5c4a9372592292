#include "pvs_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

PvsClient::PvsClient(quint16 port)
    : m_port(port)
{
}

PvsClient::Answer PvsClient::submit(const QByteArray &json) const
{
    return _call({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
                  QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"),
                  QString::fromUtf8(json), QStringLiteral("http://127.0.0.1:%1/api/v1/orders").arg(m_port)});
}

std::optional<QStringList> PvsClient::readyOrders() const
{
    const Answer answer = _call({QStringLiteral("http://127.0.0.1:%1/api/v1/orders/ready").arg(m_port)});
    // Keeps a failed request (no value) apart from an answer that lists no orders (an empty list).
    if (answer.status != 200)
        return std::nullopt;
    QStringList uuids;
    const QJsonArray list = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("uuids")).toArray();
    for (const QJsonValue &uuid : list)
        uuids.append(uuid.toString());
    return uuids;
}

QString PvsClient::uuidOf(const QByteArray &body)
{
    // Qt's JSON lookups fall back to empty values, so a body that is not JSON or has no uuid gives
    // an empty string.
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("uuid")).toString();
}

PvsClient::Answer PvsClient::_call(const QStringList &arguments) const
{
    QProcess curl;
    curl.setProcessChannelMode(QProcess::SeparateChannels);
    // -w writes the status on a line of its own after the body. curl's limit of 90 s lies below
    // the 100 s waited here, so a slow request normally ends through curl itself.
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"),
                                                   QStringLiteral("90"), QStringLiteral("-w"),
                                                   QStringLiteral("\n%{http_code}")}
                                           + arguments);
    if (!curl.waitForFinished(100000)) {
        curl.kill();
        curl.waitForFinished(5000);
        return {};
    }
    QByteArray out = curl.readAllStandardOutput();
    // Searching from the end leaves newlines within the body alone: {"uuid":"a"}, a newline and
    // 201 give that body and status 201.
    const qsizetype split = out.lastIndexOf('\n');
    if (curl.exitCode() != 0 || split < 0)
        return {};
    Answer answer;
    answer.status = out.mid(split + 1).trimmed().toInt();
    answer.body = out.left(split);
    return answer;
}
