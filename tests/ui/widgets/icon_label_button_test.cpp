/*
 * Shows an IconLabelButton in various states and checks what the user sees and can press: whether
 * it is enabled, whether icon or progress ring is visible, the geometry of the row, the colour of
 * text and icon. Tests set action, busy state or colour and call showAndSettle() before they look,
 * because visibility and geometry hold real values only once the button is on screen.
 */
#include "ui/widgets/icon_label_button.h"

#include "ui/widgets/progress_ring.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT_TRUE leaves this helper alone, not the test that called it; the caller runs on
// with the failure recorded.
void showAndSettle(QWidget &widget)
{
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

TEST(IconLabelButtonTest, EnabledOnlyWithAnActionAndWhileNotBusy)
{
    const struct
    {
        bool busy;
        bool action;
        bool enabled;
    } cases[] = {
        {false, true, true},
        {false, false, false},
        {true, true, false},
        {true, false, false},
    };
    for (const auto &c : cases) {
        IconLabelButton button(Icon::Send, QStringLiteral("Senden"));
        if (c.action)
            button.setAction([] {});
        button.setBusy(c.busy);
        showAndSettle(button);
        EXPECT_EQ(button.isEnabled(), c.enabled) << "busy " << c.busy << " action " << c.action;
        EXPECT_EQ(button.progressRing()->isVisible(), c.busy) << "busy " << c.busy;
        EXPECT_EQ(button.iconLabel()->isVisible(), !c.busy) << "busy " << c.busy;
    }
}

TEST(IconLabelButtonTest, BusyShowsASmallRingInPlaceOfTheIconUntilDone)
{
    int runs = 0;
    IconLabelButton button(Icon::Refresh, QStringLiteral("Aktualisieren"));
    button.setAction([&runs] { ++runs; });
    showAndSettle(button);
    // Taken before the ring appears, so that the ring can be held against the icon's old place.
    const QRect iconGeometry = button.iconLabel()->geometry();

    button.setBusy(true);
    // Layout changes are carried out through posted events; without this pass the ring could still
    // have its old geometry.
    QCoreApplication::processEvents();
    EXPECT_TRUE(button.isBusy());
    EXPECT_EQ(button.progressRing()->size(), QSize(14, 14));
    EXPECT_EQ(button.progressRing()->geometry(), iconGeometry);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 0);

    button.setBusy(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(button.iconLabel()->isVisible());
    EXPECT_FALSE(button.progressRing()->isVisible());
}

TEST(IconLabelButtonTest, ClickRunsTheActionOnce)
{
    int runs = 0;
    IconLabelButton button(Icon::Download, QStringLiteral("Herunterladen"));
    button.setAction([&runs] { ++runs; });
    showAndSettle(button);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(IconLabelButtonTest, RemovingTheActionDisablesTheButton)
{
    IconLabelButton button(Icon::Delete, QStringLiteral("Löschen"));
    button.setAction([] {});
    button.setAction({});
    showAndSettle(button);
    EXPECT_FALSE(button.isEnabled());
}

TEST(IconLabelButtonTest, RowIsIconGapLabelAndNamedByItsLabel)
{
    IconLabelButton button(Icon::FolderOpen, QStringLiteral("Ordner öffnen"));
    button.setAction([] {});
    showAndSettle(button);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Ordner öffnen"));
    EXPECT_EQ(button.textLabel()->text(), QStringLiteral("Ordner öffnen"));
    EXPECT_EQ(button.iconLabel()->size(), QSize(14, 14));
    // right() is the last column inside a QRect, hence the 1. An icon at x 10 and 14 wide has
    // right() 23, so a label at x 32 gives 32 - 24 = 8.
    EXPECT_EQ(button.textLabel()->x() - (button.iconLabel()->geometry().right() + 1), 8);

    button.setLabel(QStringLiteral("Ordner wählen"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Ordner wählen"));
}

TEST(IconLabelButtonTest, LabelColourIsUsedForTextAndIcon)
{
    const QColor red(0xA4, 0x1C, 0x2B);
    IconLabelButton button(Icon::Delete, QStringLiteral("Löschen"));
    button.setAction([] {});
    EXPECT_FALSE(button.labelColor().has_value());
    button.setLabelColor(red);
    showAndSettle(button);

    EXPECT_EQ(button.labelColor(), red);
    // The colour travels in the palette's ButtonText role, so the label must also draw with that
    // role, as the next check asks.
    EXPECT_EQ(button.textLabel()->palette().color(QPalette::Active, QPalette::ButtonText), red);
    EXPECT_EQ(button.textLabel()->foregroundRole(), QPalette::ButtonText);

    const QImage icon = button.iconLabel()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++opaque;
                EXPECT_EQ(QColor(pixel).rgb(), red.rgb());
            }
        }
    }
    // Without an opaque pixel the loop would have compared nothing and passed.
    EXPECT_GT(opaque, 0);
}

} // namespace
