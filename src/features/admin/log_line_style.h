#pragma once

#include "core/widgets/theme.h"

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

private:
    Theme m_theme;
};
