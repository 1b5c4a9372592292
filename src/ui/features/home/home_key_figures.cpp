/*
 * Turns the day's summary into four tiles in a fixed order, with the errors last. Errors and
 * active orders are counted from their lists, while the other two figures arrive as numbers.
 */
#include "ui/features/home/home_key_figures.h"

#include "ui/widgets/theme.h"

std::array<KeyFigure, 4> HomeKeyFigures::of(const HomeSummary &summary, const Theme &theme)
{
    const int errors = static_cast<int>(summary.errorOrders.size());
    KeyFigure errorFigure{QStringLiteral("Fehler"), errors, QStringLiteral("Alles in Ordnung"), Icon::CheckCircle,
                          theme.successSubtle, theme.success, theme.ink};
    // With 0 errors the tile keeps the success look set above; from 1 on, caption, glyph and all
    // three colours change together.
    if (errors > 0) {
        errorFigure.caption = QStringLiteral("Prüfung erforderlich");
        errorFigure.glyph = Icon::ErrorOutline;
        errorFigure.iconBackground = theme.dangerSubtle;
        errorFigure.iconColor = theme.danger;
        errorFigure.figureColor = theme.danger;
    }
    return {{
        {QStringLiteral("Aufträge heute"), summary.ordersToday, QString(), Icon::Today, theme.neutralSubtle,
         theme.accent, theme.ink},
        {QStringLiteral("Bilder bereit"), summary.readyOrders, QStringLiteral("für Quillon"), Icon::PhotoLibrary,
         theme.successSubtle, theme.success, theme.ink},
        {QStringLiteral("In Bearbeitung"), static_cast<int>(summary.activeOrders.size()),
         QStringLiteral("aktive Aufträge"), Icon::Autorenew, theme.accentSubtle, theme.accentStrong, theme.ink},
        errorFigure,
    }};
}
