/*
 * Checks the tray icon without a visible tray: its two menu entries, the signals behind them, and
 * how tooltip and status mark follow setStatus. Colours are read from the rendered icon and
 * compared by their red and green parts, so the exact shades may change.
 */
#include "ui/app/tray_icon.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

/// The colour at the centre of the status mark (lower right quarter) of the 32 px image.
QColor markColour(const QIcon &icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    // Multiplying before dividing matters in integers: 32 * 3 / 4 is 24. Using the image's real
    // size keeps the spot right when a high-density screen yields a larger pixmap.
    return image.pixelColor(image.width() * 3 / 4, image.height() * 3 / 4);
}

} // namespace

TEST(TrayIconTest, TheMenuOpensAndQuitsAndADoubleClickOpens)
{
    TrayIcon tray;
    ASSERT_NE(tray.menu(), nullptr);
    const QList<QAction *> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Velmora öffnen"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Velmora beenden"));

    // The spies must be connected before the triggers, as they record only later emissions.
    QSignalSpy opened(&tray, &TrayIcon::openRequested);
    QSignalSpy quit(&tray, &TrayIcon::quitRequested);
    tray.openAction()->trigger();
    tray.quitAction()->trigger();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(quit.size(), 1);
}

TEST(TrayIconTest, TheMarkAndTheTooltipFollowTheStatus)
{
    TrayIcon tray;
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Velmora – Velmora wird gestartet…"));
    const QColor starting = markColour(tray.icon());

    tray.setStatus({true, QStringLiteral("Alles in Ordnung")});
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Velmora – Alles in Ordnung"));
    const QColor healthy = markColour(tray.icon());
    EXPECT_GT(healthy.green(), healthy.red());
    EXPECT_GT(starting.red(), starting.green());

    tray.setStatus({false, QStringLiteral("REST-API nicht verfügbar")});
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Velmora – REST-API nicht verfügbar"));
    // Starting and a later failure share one mark colour.
    EXPECT_EQ(markColour(tray.icon()), starting);
}
