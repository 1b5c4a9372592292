/*
 * Reads the settings for one run from a JSON file, laying that run's entry in "runs" over the
 * top-level settings. A file that cannot be opened yields the default scenario.
 */
#include "scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

Scenario Scenario::load(const QString &path, int run)
{
    Scenario scenario;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return scenario;
    QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray runs = settings.value(QStringLiteral("runs")).toArray();
    // Runs count from 1, so run 2 takes runs[1]. Runs past the end of the list use the top-level
    // settings alone.
    if (run >= 1 && run <= runs.size()) {
        const QJsonObject overrides = runs.at(run - 1).toObject();
        // Whole values are replaced: a run's "set" object displaces the top-level one and is not
        // merged with it.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            settings.insert(it.key(), it.value());
    }

    scenario.exitCode = settings.value(QStringLiteral("exitCode")).toInt(scenario.exitCode);
    scenario.runMs = settings.value(QStringLiteral("runMs")).toInt(scenario.runMs);
    scenario.reply = settings.value(QStringLiteral("reply")).toString(scenario.reply);
    scenario.replyDelayMs = settings.value(QStringLiteral("replyDelayMs")).toInt(scenario.replyDelayMs);
    scenario.errorLevel = settings.value(QStringLiteral("errorLevel")).toInt(scenario.errorLevel);
    // Kept as a raw JSON value because buildReply distinguishes absent, null and string.
    scenario.errorText = settings.value(QStringLiteral("errorText"));
    scenario.alsoReady = settings.value(QStringLiteral("alsoReady")).toBool(scenario.alsoReady);
    scenario.file = settings.value(QStringLiteral("file")).toString(scenario.file);
    scenario.images = settings.value(QStringLiteral("images")).toInt(scenario.images);
    scenario.set = settings.value(QStringLiteral("set")).toObject();
    return scenario;
}
