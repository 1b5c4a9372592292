#pragma once

#include "domain/entities/partial_setting.h"
#include "domain/entities/partial_system.h"
#include "domain/entities/setting.h"
#include "domain/entities/system.h"

#include <QList>
#include <QString>

#include <optional>

/// The values the settings page edits, apart from any widget: what loading puts into them,
/// how the two number entries are clamped, and which rows "Speichern" writes.
class SettingsForm
{
public:
    static constexpr double SearchWindowMinimum = 0;
    static constexpr double SearchWindowMaximum = 365;
    static constexpr int ApiPortMinimum = 1024;
    static constexpr int ApiPortMaximum = 65535;
    static constexpr int DefaultApiPort = 19812;
    static constexpr double DefaultSearchWindow = 30;

    /// Takes the stored values: the settings row, the first system whose interface is
    /// "SLIDA" (any case) as the Sidexis system, and `hostName` as the station name when
    /// none is stored.
    void load(const Setting &setting, const QList<System> &systems, const QString &hostName);

    QString stationName;
    QString inboxPath;
    QString outboxPath;
    QString apiKey;
    QString scanoraPath;
    /// The key of the Sidexis system being edited; none until one is stored.
    std::optional<QString> sidexisSystemId;

    double searchWindow() const { return m_searchWindow; }
    int apiPort() const { return m_apiPort; }
    /// A number typed or stepped into the search-window box: clamped to 0…365 and kept. An
    /// empty entry (NaN) changes nothing.
    void enterSearchWindow(double entry);
    /// Likewise for the port box: rounded to a whole number and clamped to 1024…65535.
    void enterApiPort(double entry);

    /// The settings row "Speichern" writes: texts trimmed and NULL when empty, the search
    /// window rounded to whole days (halves away from zero); the name column is left alone.
    PartialSetting settingRow() const;
    /// Whether "Speichern" writes the Sidexis system: a station name is set and both
    /// mailboxes are existing files (`mailboxesExist`, which the caller found out).
    bool writesSidexisSystem(bool mailboxesExist) const;
    /// The Sidexis system row, under the known key or else `newId`.
    PartialSystem sidexisRow(const QString &newId) const;

    /// Halves away from zero: 2.5 → 3, −2.5 → −3.
    static int roundHalfAwayFromZero(double value);

private:
    double m_searchWindow = DefaultSearchWindow;
    int m_apiPort = DefaultApiPort;
};
