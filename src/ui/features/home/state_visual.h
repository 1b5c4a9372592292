#pragma once

#include <QColor>
#include <QString>

#include <optional>

enum class PatientState;
class Theme;

/// How an order's state shows as a badge: its label and colours.
struct StateVisual
{
    QString label;
    QColor background;
    QColor foreground;

    /// None (a state text that does not parse) shows "?" in the error colours.
    static StateVisual of(std::optional<PatientState> state, const Theme &theme);
};
