/*
 * Collects the reasons in a fixed order (inbox, outbox, station name) and joins them with
 * semicolons into one text, judging each on its trimmed value.
 */
#include "ui/features/settings/sidexis_shortfall.h"

#include "ui/features/settings/settings_form.h"

#include <QDir>
#include <QStringList>

namespace {

// An empty path gets its own wording, as there is no path to show.
QString mailboxShortfall(const QString &name, const QString &path)
{
    if (path.isEmpty())
        return name + QStringLiteral(": kein Pfad angegeben");
    return name + QStringLiteral(" nicht gefunden: ") + QDir::toNativeSeparators(path);
}

} // namespace

std::optional<QString> SidexisShortfall::describe(const SettingsForm &form, bool inboxExists, bool outboxExists)
{
    const QString inbox = form.inboxPath.trimmed();
    const QString outbox = form.outboxPath.trimmed();
    // One filled path is enough to go on, so an empty second one is reported too when its file
    // check was negative.
    if (inbox.isEmpty() && outbox.isEmpty())
        return std::nullopt;
    QStringList missing;
    if (!inboxExists)
        missing.append(mailboxShortfall(QStringLiteral("Eingangspostfach"), inbox));
    if (!outboxExists)
        missing.append(mailboxShortfall(QStringLiteral("Ausgangspostfach"), outbox));
    if (form.stationName.trimmed().isEmpty())
        missing.append(QStringLiteral("Stationsname ist leer"));
    if (missing.isEmpty())
        return std::nullopt;
    return missing.join(QStringLiteral("; "));
}
