#pragma once

#include "foundation/log/log_level.h"
#include "ui/widgets/theme.h"

#include <QColor>
#include <QString>

/// The colour of a log line by the level it names: errors red, warnings orange, debug lines
/// muted, everything else in the normal text colour. The first matching level wins, so a
/// line that names an error and a warning is an error.
class LogLineStyle
{
public:
    explicit LogLineStyle(Theme theme);

    QColor color(const QString &line) const;
    /// Errors (and fatal ones) red, warnings orange, debug and trace muted, info normal.
    QColor color(LogLevel level) const;
    /// The level a line names by its markers ("[E]", "⛔", "✗"; "[W]", "⚠"; "[D]", "🐛");
    /// info when it names none.
    static LogLevel level(const QString &line);

private:
    Theme m_theme;
};
