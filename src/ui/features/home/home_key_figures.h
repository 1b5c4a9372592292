#pragma once

#include "ui/widgets/icon.h"
#include "ui/features/home/home_summary.h"

#include <QColor>
#include <QString>

#include <array>

class Theme;

/// One tile of the key-figure strip: what it counts and in which colours.
struct KeyFigure
{
    QString label;
    int value = 0;
    QString caption; ///< empty: none
    Icon glyph = Icon::Info;
    QColor iconBackground;
    QColor iconColor;
    QColor figureColor;
};

/// The four key figures of the day: orders today, images ready, orders in progress, errors.
class HomeKeyFigures
{
public:
    static std::array<KeyFigure, 4> of(const HomeSummary &summary, const Theme &theme);
};
