#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// What the tray icon says about the bridge: green while the API listens and every visible
/// imaging system can be reached, red otherwise, with the reason in one line.
struct TrayStatus
{
    bool healthy = false;
    QString line;

    /// `unreachableSystems` names the visible imaging systems that cannot be reached.
    static TrayStatus describe(bool ready, bool startupFailed, const std::optional<QString> &apiStartError,
                               const QStringList &unreachableSystems);

    /// The tooltip: "Velmora – " and the line.
    QString toolTip() const;

    friend bool operator==(const TrayStatus &, const TrayStatus &) = default;
};
