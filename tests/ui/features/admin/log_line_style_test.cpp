/*
 * Pins the colour LogLineStyle gives to a line of log text and to an entry's level. A line is
 * searched for markers in brackets or as symbols, and the level found selects one of the theme's
 * colours; a line without a marker gets the plain text colour. The static level() ranks the
 * markers without needing a theme.
 */
#include "ui/features/admin/log_line_style.h"

#include "ui/widgets/theme.h"

#include <gtest/gtest.h>

namespace {

// The rank of a marker decides, not its position: "[W] ⛔ zitiert einen Fehler" names the warning
// first and is still red, and "[D] [W] beides" is orange. Brackets count only with a capital
// letter.
TEST(LogLineStyleTest, ColourByTheFirstLevelTheLineNames)
{
    const Theme theme;
    // Written out instead of read from the theme, so a change of its default error or warning
    // colour fails here.
    const QColor red(0xE8, 0x11, 0x23);
    const QColor orange(0xF7, 0x63, 0x0C);
    const struct
    {
        const char *line;
        QColor expected;
    } cases[] = {
        {"12:00 [E] Datenbank nicht erreichbar", red},
        {"│ ⛔ Senden fehlgeschlagen", red},
        {"✗ Prüfung nicht bestanden", red},
        {"│ ⚠️ Rückfrage ⛔ abgebrochen", red},
        {"[W] ⛔ zitiert einen Fehler", red},
        {"12:00 [W] Postfach langsam", orange},
        {"│ ⚠️ Aufnahme verspätet", orange},
        {"[D] [W] beides", orange},
        {"🐛 [W] beides", orange},
        {"12:00 [D] Auftrag 7 bereit", theme.textMuted},
        {"│ 🐛 Status gewechselt", theme.textMuted},
        {"│ 💡 Dienst gestartet", theme.text},
        {"┌────────", theme.text},
        {"", theme.text},
        {"[e] klein geschrieben zählt nicht", theme.text},
    };
    const LogLineStyle style(theme);
    for (const auto &c : cases)
        EXPECT_EQ(style.color(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(LogLineStyleTest, LevelColoursAreTheThemeTokens)
{
    // Four different made-up colours: a fixed colour in the code, or two tokens mixed up, would
    // fail. They are set before the style is built, so the test does not depend on when it reads
    // the theme.
    Theme theme;
    theme.logError = QColor(1, 2, 3);
    theme.logWarning = QColor(4, 5, 6);
    theme.textMuted = QColor(7, 8, 9);
    theme.text = QColor(10, 11, 12);
    const LogLineStyle style(theme);
    EXPECT_EQ(style.color(QStringLiteral("[E] x")), theme.logError);
    EXPECT_EQ(style.color(QStringLiteral("[W] x")), theme.logWarning);
    EXPECT_EQ(style.color(QStringLiteral("[D] x")), theme.textMuted);
    EXPECT_EQ(style.color(QStringLiteral("x")), theme.text);
}

TEST(LogLineStyleTest, ColourOfAnEntryByItsLevel)
{
    Theme theme;
    theme.logError = QColor(1, 2, 3);
    theme.logWarning = QColor(4, 5, 6);
    theme.textMuted = QColor(7, 8, 9);
    theme.text = QColor(10, 11, 12);
    // Six levels share four colours: Fatal looks like Error, and Trace like Debug.
    const struct
    {
        LogLevel level;
        QColor expected;
    } cases[] = {
        {LogLevel::Fatal, theme.logError}, {LogLevel::Error, theme.logError}, {LogLevel::Warning, theme.logWarning},
        {LogLevel::Info, theme.text},      {LogLevel::Debug, theme.textMuted}, {LogLevel::Trace, theme.textMuted},
    };
    const LogLineStyle style(theme);
    for (const auto &c : cases)
        EXPECT_EQ(style.color(c.level), c.expected) << static_cast<int>(c.level);
}

TEST(LogLineStyleTest, LevelByTheMarkersALineHolds)
{
    const struct
    {
        // The ⚠ in this table stands without the variation selector that follows it in the colour
        // cases, and must be recognised all the same.
        const char *line;
        LogLevel level;
    } cases[] = {
        {"[E] weg", LogLevel::Error},         {"✗ nicht bestanden", LogLevel::Error},
        {"[W] ⛔ zitiert", LogLevel::Error},   {"⚠ langsam", LogLevel::Warning},
        {"[D] [W] beides", LogLevel::Warning}, {"🐛 Detail", LogLevel::Debug},
        {"12:00 Zeile", LogLevel::Info},      {"", LogLevel::Info},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogLineStyle::level(QString::fromUtf8(c.line)), c.level) << c.line;
}

} // namespace
