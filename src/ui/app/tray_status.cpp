#include "ui/app/tray_status.h"

TrayStatus TrayStatus::describe(bool ready, bool startupFailed, const std::optional<QString> &apiStartError,
                                const QStringList &unreachableSystems)
{
    if (startupFailed)
        return {false, QStringLiteral("Velmora konnte nicht starten")};
    if (!ready)
        return {false, QStringLiteral("Velmora wird gestartet…")};
    QStringList problems;
    if (apiStartError)
        problems.append(QStringLiteral("REST-API nicht verfügbar"));
    if (unreachableSystems.size() == 1)
        problems.append(unreachableSystems.first() + QStringLiteral(" nicht erreichbar"));
    else if (unreachableSystems.size() > 1)
        problems.append(QString::number(unreachableSystems.size()) + QStringLiteral(" Systeme nicht erreichbar"));
    if (problems.isEmpty())
        return {true, QStringLiteral("Alles in Ordnung")};
    return {false, problems.join(QStringLiteral(", "))};
}

QString TrayStatus::toolTip() const
{
    return QStringLiteral("Velmora – ") + line;
}
