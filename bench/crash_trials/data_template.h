#pragma once

#include <QString>

/// A data directory made once per run and copied for every trial: the order store after a
/// first start, with the REST API on any free port and a Sidexis system, and the VDDS
/// registry file listing the fake-bvs stand-in.
class DataTemplate
{
public:
    /// The Sidexis system's mailboxes, relative to the data directory.
    static constexpr const char *MailboxFolder = "sidexis";
    static constexpr const char *InboxName = "inbox.dat";
    static constexpr const char *OutboxName = "outbox.dat";
    /// Names of the two imaging systems.
    static constexpr const char *VddsSystem = "FAKE";
    static constexpr const char *SidexisSystem = "SIDEXIS";

    /// Makes the template in `xdgDataHome`; the error text, empty on success.
    static QString create(const QString &velmora, const QString &fakeBvs, const QString &xdgDataHome);

    /// Copies the template's data directory into `xdgDataHome` and points the Sidexis
    /// system at the mailboxes there; the error text, empty on success.
    static QString copy(const QString &templateHome, const QString &xdgDataHome);
};
