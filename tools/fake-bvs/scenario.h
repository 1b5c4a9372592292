#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

/// How fake-bvs behaves in one run: the keys of fake-bvs.json beside the exchange file,
/// with the entry of "runs" for this run laid over them. See README.md.
struct Scenario
{
    int exitCode = 0;
    int runMs = 0;
    QString reply = QStringLiteral("ready");
    int replyDelayMs = 0;
    int errorLevel = 1;
    /// Undefined: ERRORTEXT left as found; null: the key removed; a string: the text.
    QJsonValue errorText = QJsonValue(QJsonValue::Undefined);
    bool alsoReady = false;
    QString file = QStringLiteral("keep");
    int images = 1;
    QJsonObject set;

    /// The scenario for run number `run` (1 for the first start in this directory).
    /// A missing file gives the defaults: answer READY=1 with one image, exit code 0.
    static Scenario load(const QString &path, int run);
};
