/*
 * Runs a table of settings forms through the function that words why the Sidexis system is not
 * stored, and compares the German text. Whether the two mailbox files exist is passed in as flags,
 * so a row can pair any path with any answer. Each row is then held against the form's own
 * decision to write the system, so that the message and the decision cannot drift apart.
 */
#include "ui/features/settings/sidexis_shortfall.h"

#include "ui/features/settings/settings_form.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(SidexisShortfallTest, NamesWhatKeepsTheSidexisSystemFromBeingStored)
{
    const QString inbox = QStringLiteral("C:/Sidexis/sidexis.sdx");
    const QString outbox = QStringLiteral("C:/Sidexis/quillon.sdx");
    struct Case
    {
        const char *description;
        QString stationName;
        QString inboxPath;
        QString outboxPath;
        bool inboxExists;
        bool outboxExists;
        // Without a value there is nothing to report; the form may be complete or its mailboxes
        // left blank.
        std::optional<QString> shortfall;
    };
    // The parts come in a fixed order, inbox, outbox, station name, joined by "; ". A path that is
    // given but not found reads differently from one never given. The "inbox missing" row puts
    // blanks round the path and expects it back without them.
    const Case cases[] = {
        {"nothing filled in", QString(), QString(), QString(), false, false, std::nullopt},
        {"blanks only", QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"), false, false, std::nullopt},
        {"the offered station name alone", QStringLiteral("EMPFANG"), QString(), QString(), false, false,
         std::nullopt},
        {"complete", QStringLiteral("EMPFANG"), inbox, outbox, true, true, std::nullopt},
        {"inbox missing", QStringLiteral("EMPFANG"), QStringLiteral(" ") + inbox + QStringLiteral(" "), outbox, false,
         true, QStringLiteral("Eingangspostfach nicht gefunden: ") + QDir::toNativeSeparators(inbox)},
        {"outbox missing", QStringLiteral("EMPFANG"), inbox, outbox, true, false,
         QStringLiteral("Ausgangspostfach nicht gefunden: ") + QDir::toNativeSeparators(outbox)},
        {"outbox not filled in", QStringLiteral("EMPFANG"), inbox, QString(), true, false,
         QStringLiteral("Ausgangspostfach: kein Pfad angegeben")},
        {"inbox not filled in", QStringLiteral("EMPFANG"), QString(), outbox, false, true,
         QStringLiteral("Eingangspostfach: kein Pfad angegeben")},
        {"no station name", QStringLiteral("   "), inbox, outbox, true, true, QStringLiteral("Stationsname ist leer")},
        {"all of it", QString(), inbox, outbox, false, false,
         QStringLiteral("Eingangspostfach nicht gefunden: ") + QDir::toNativeSeparators(inbox)
             + QStringLiteral("; Ausgangspostfach nicht gefunden: ") + QDir::toNativeSeparators(outbox)
             + QStringLiteral("; Stationsname ist leer")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        SettingsForm form;
        form.stationName = c.stationName;
        form.inboxPath = c.inboxPath;
        form.outboxPath = c.outboxPath;
        EXPECT_EQ(SidexisShortfall::describe(form, c.inboxExists, c.outboxExists), c.shortfall);
        // A shortfall is reported exactly when a mailbox is filled in and the system is not written.
        const bool filledIn = !c.inboxPath.trimmed().isEmpty() || !c.outboxPath.trimmed().isEmpty();
        // For "inbox missing" the flags give false && true, so the form must not write and a text
        // is due. With the station name alone filledIn is false, and no text may appear whatever
        // the form decides.
        EXPECT_EQ(c.shortfall.has_value(), filledIn && !form.writesSidexisSystem(c.inboxExists && c.outboxExists));
    }
}

} // namespace
