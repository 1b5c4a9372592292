#pragma once

#include <QString>

#include <optional>

class SettingsForm;

/// What keeps "Speichern" from storing the Sidexis system, in words for the page's bar: the
/// mailbox files that do not exist (by their path in the workstation's own form) and an empty
/// station name. Sidexis counts as set up once a mailbox path is filled in; without one there
/// is nothing to report (the station name alone is the host name offered on every page).
class SidexisShortfall
{
public:
    /// None when the Sidexis system can be written or no mailbox path is filled in.
    /// `inboxExists` and `outboxExists` tell whether the trimmed paths name existing files.
    static std::optional<QString> describe(const SettingsForm &form, bool inboxExists, bool outboxExists);
};
