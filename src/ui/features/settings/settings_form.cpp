/*
 * Holds the edited settings as plain values between a load and a save. load() overwrites them from
 * the stored rows, the two enter functions bound what is typed, and settingRow() and sidexisRow()
 * build rows without changing the form. Texts stay as typed and are trimmed only when a row is
 * built or the station name is tested.
 */
#include "ui/features/settings/settings_form.h"

#include <algorithm>
#include <cmath>

namespace {

const QString SidexisInterface = QStringLiteral("SLIDA");

// " a " gives "a"; a text of blanks alone gives nullopt.
std::optional<QString> textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

void SettingsForm::load(const Setting &setting, const QList<System> &systems, const QString &hostName)
{
    // Only the stored side is upper-cased, so SidexisInterface must stay in capitals. A system
    // without an interface compares as empty text and is passed over.
    const auto sidexis = std::find_if(systems.cbegin(), systems.cend(), [](const System &system) {
        return system.bvsInterface.value_or(QString()).toUpper() == SidexisInterface;
    });
    apiKey = setting.apiKey.value_or(QString());
    scanoraPath = setting.scanoraInterface.value_or(QString());
    m_searchWindow = setting.searchDayOffset;
    m_apiPort = setting.apiPort.value_or(DefaultApiPort);
    stationName = setting.stationName.value_or(hostName);
    if (sidexis != systems.cend()) {
        sidexisSystemId = sidexis->pkUuid;
        inboxPath = sidexis->patdatimport.value_or(QString());
        outboxPath = sidexis->mmoexport.value_or(QString());
    } else {
        // Clears what an earlier load left, or a save would write under the old key.
        sidexisSystemId.reset();
        inboxPath.clear();
        outboxPath.clear();
    }
}

void SettingsForm::enterSearchWindow(double entry)
{
    // std::clamp would let NaN through, as comparisons with it are false.
    if (std::isnan(entry))
        return;
    m_searchWindow = std::clamp(entry, SearchWindowMinimum, SearchWindowMaximum);
}

void SettingsForm::enterApiPort(double entry)
{
    if (std::isnan(entry))
        return;
    // Clamped before rounding, so that no entry overflows the integer.
    const double clamped = std::clamp(entry, double(ApiPortMinimum), double(ApiPortMaximum));
    // The bounds are whole numbers, so rounding cannot leave the range: 80 becomes 1024, 8080.5
    // becomes 8081.
    m_apiPort = roundHalfAwayFromZero(clamped);
}

PartialSetting SettingsForm::settingRow() const
{
    PartialSetting row;
    row.id = 1;
    row.searchDayOffset = roundHalfAwayFromZero(m_searchWindow);
    row.scanoraInterface = textOrNull(scanoraPath);
    row.stationName = textOrNull(stationName);
    row.apiKey = textOrNull(apiKey);
    row.apiPort = m_apiPort;
    return row;
}

bool SettingsForm::writesSidexisSystem(bool mailboxesExist) const
{
    return mailboxesExist && !stationName.trimmed().isEmpty();
}

PartialSystem SettingsForm::sidexisRow(const QString &newId) const
{
    PartialSystem row;
    // The known key wins, so repeated saves address the same system.
    row.pkUuid = sidexisSystemId.value_or(newId);
    row.bvs = QStringLiteral("SIDEXIS");
    row.name = QStringLiteral("Sidexis");
    row.patdatimport = inboxPath.trimmed();
    row.mmoexport = outboxPath.trimmed();
    row.bvsInterface = SidexisInterface;
    row.hidden = false;
    return row;
}

int SettingsForm::roundHalfAwayFromZero(double value)
{
    return static_cast<int>(std::lround(value));
}
