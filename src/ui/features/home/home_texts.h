#pragma once

#include "ui/features/home/home_summary.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QTime>

class Theme;

/// The dashboard's words and signals, from the summary and the local time.
class HomeTexts
{
public:
    /// "Guten Morgen" (0–10 h), "Guten Tag" (11–13 h), "Schönen Nachmittag" (14–17 h),
    /// "Guten Abend" (18–23 h).
    static QString greeting(const QTime &time);
    /// "Montag, 5. Januar 2026": German names, whatever the system's locale.
    static QString dateLine(const QDate &date);
    /// "09:05".
    static QString clock(const QTime &time);
    /// The first that applies: errors, images ready, active orders, or all quiet.
    static QString statusMessage(const HomeSummary &summary);
    /// "1 System konfiguriert", "0 Systeme konfiguriert".
    static QString systemsLine(int visibleSystems);
    /// Red with an error order or an unreachable system, else grey without a visible system,
    /// else green.
    static QColor systemsDot(const HomeSummary &summary, const Theme &theme);
};
