/*
 * Checks how TrayStatus::describe condenses the program's state into a healthy flag and one German
 * line, and how toolTip puts the program name before that line. Each table row gives the four
 * inputs and the whole expected status.
 */
#include "ui/app/tray_status.h"

#include <gtest/gtest.h>

TEST(TrayStatusTest, GreenOnlyWhileTheApiListensAndEverySystemCanBeReached)
{
    struct Case
    {
        const char *name;
        bool ready;
        bool startupFailed;
        std::optional<QString> apiError;
        // One unreachable system is named, two are only counted: "Sidexis nicht erreichbar"
        // against "2 Systeme nicht erreichbar". With an API error as well, both parts are joined
        // by a comma, the API first; the error's own text does not appear.
        QStringList unreachable;
        TrayStatus expected;
    };
    const std::vector<Case> cases = {
        {"starting", false, false, std::nullopt, {}, {false, QStringLiteral("Velmora wird gestartet…")}},
        {"start-up failed", false, true, std::nullopt, {}, {false, QStringLiteral("Velmora konnte nicht starten")}},
        {"all well", true, false, std::nullopt, {}, {true, QStringLiteral("Alles in Ordnung")}},
        {"no API", true, false, QStringLiteral("Exception: Port belegt"), {},
         {false, QStringLiteral("REST-API nicht verfügbar")}},
        {"one system away", true, false, std::nullopt, {QStringLiteral("Sidexis")},
         {false, QStringLiteral("Sidexis nicht erreichbar")}},
        {"both", true, false, QStringLiteral("Exception: Port belegt"),
         {QStringLiteral("Sidexis"), QStringLiteral("VistaSoft")},
         {false, QStringLiteral("REST-API nicht verfügbar, 2 Systeme nicht erreichbar")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TrayStatus status = TrayStatus::describe(c.ready, c.startupFailed, c.apiError, c.unreachable);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(status.toolTip(), QStringLiteral("Velmora – ") + c.expected.line);
    }
}
