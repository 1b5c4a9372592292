/*
 * Checks the theme from its colour tokens up to what is drawn on screen. The first tests compare
 * computed shades, fixed colours, the palette and the style sheet text with tables of expected
 * values. The later ones apply the theme and look at real widgets: control heights, tool tip
 * pixels and menu fonts. Tests that call Theme::apply() change the state of the whole application,
 * so they save it first and put it back at the end.
 */
#include "ui/widgets/theme.h"

#include "ui/widgets/drop_down.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/theme_fonts.h"
#include "support/theme_style_sheet.h"

#include <QApplication>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>

#include <memory>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ThemeTest, AccentShadesMixTheBaseTowardsBlackAndWhite)
{
    // Base #454C99 = (69, 76, 153); worked out by hand, rounding to nearest:
    // 0.38 black: 69·0.62=42.78→43, 76·0.62=47.12→47, 153·0.62=94.86→95
    // 0.30 black: 48.3→48, 53.2→53, 107.1→107
    // 0.15 black: 58.65→59, 64.6→65, 130.05→130
    // 0.15 white: 69+186·0.15=96.9→97, 76+179·0.15=102.85→103, 153+102·0.15=168.3→168
    // 0.30 white: 124.8→125, 129.7→130, 183.6→184
    // 0.38 white: 139.68→140, 144.02→144, 191.76→192
    const Theme theme;
    // The expected names are the sums above in hexadecimal: darkest is (43, 47, 95), which is
    // #2b2f5f.
    const struct
    {
        const char *shade;
        QColor actual;
        const char *expected;
    } cases[] = {
        {"darkest", theme.accentShades.darkest, "#2b2f5f"},
        {"darker", theme.accentShades.darker, "#30356b"},
        {"dark", theme.accentShades.dark, "#3b4182"},
        {"normal", theme.accentShades.normal, "#454c99"},
        {"light", theme.accentShades.light, "#6167a8"},
        {"lighter", theme.accentShades.lighter, "#7d82b8"},
        {"lightest", theme.accentShades.lightest, "#8c90c0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.name().toStdString(), c.expected) << c.shade;
}

TEST(ThemeTest, MixingRoundsEachChannelAndKeepsAlpha)
{
    // Halves round up: 21 towards black at 0.5 is 10.5 and becomes 11, and 10 towards white is 10
    // + 122.5 = 132.5 and becomes 133. At 0 the colour stays as it is and at 1 it is fully black
    // or white. The last two rows carry an alpha of 100 and 40 that must come through unmixed.
    const struct
    {
        QColor (*mix)(const QColor &, double);
        QColor color;
        double t;
        QColor expected;
    } cases[] = {
        {&Theme::towardsBlack, QColor(10, 21, 255), 0.5, QColor(5, 11, 128)},
        {&Theme::towardsBlack, QColor(200, 100, 50), 0.0, QColor(200, 100, 50)},
        {&Theme::towardsBlack, QColor(200, 100, 50), 1.0, QColor(0, 0, 0)},
        {&Theme::towardsWhite, QColor(0, 10, 255), 0.5, QColor(128, 133, 255)},
        {&Theme::towardsWhite, QColor(0, 0, 0), 1.0, QColor(255, 255, 255)},
        {&Theme::towardsWhite, QColor(69, 76, 153, 100), 0.15, QColor(97, 103, 168, 100)},
        {&Theme::towardsBlack, QColor(69, 76, 153, 40), 0.38, QColor(43, 47, 95, 40)},
    };
    for (const auto &c : cases) {
        const QColor actual = c.mix(c.color, c.t);
        // rgba() packs 8 bits per channel, alpha included. QColor's own == also compares the
        // colour model and finer channel values, which may differ for the same visible colour.
        EXPECT_EQ(actual.rgba(), c.expected.rgba())
            << c.color.name(QColor::HexArgb).toStdString() << " t=" << c.t << " gave "
            << actual.name(QColor::HexArgb).toStdString();
    }
}

TEST(ThemeTest, MeaningfulColoursHaveTheirValues)
{
    const Theme theme;
    // The bar colours come from a function of the severity, not from a plain token, so each
    // severity has its own row. QColor::name() gives lower-case #rrggbb without alpha.
    const struct
    {
        const char *token;
        QColor actual;
        const char *expected;
    } cases[] = {
        {"accent", theme.accent, "#454c99"},
        {"success", theme.success, "#2f7a4d"},
        {"danger", theme.danger, "#a41c2b"},
        {"error bar", theme.infoBarBackground(Theme::Severity::Error), "#fde7e9"},
        {"warning bar", theme.infoBarBackground(Theme::Severity::Warning), "#fff4ce"},
        {"success bar", theme.infoBarBackground(Theme::Severity::Success), "#dff6dd"},
        {"information bar", theme.infoBarBackground(Theme::Severity::Information), "#f0f6ff"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.name().toStdString(), c.expected) << c.token;
}

TEST(ThemeTest, PaletteIsDerivedFromTheTokens)
{
    const Theme theme;
    const QPalette palette = theme.palette();
    // The inactive group is checked for the highlight, so that a selection keeps its accent when
    // its window is not the active one. The disabled group needs its own text colours, or disabled
    // text would look like enabled text.
    const struct
    {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor expected;
    } cases[] = {
        {QPalette::Active, QPalette::Window, theme.window},
        {QPalette::Active, QPalette::WindowText, theme.text},
        {QPalette::Active, QPalette::Base, theme.card},
        {QPalette::Active, QPalette::Text, theme.text},
        {QPalette::Active, QPalette::ButtonText, theme.text},
        {QPalette::Active, QPalette::PlaceholderText, theme.textMuted},
        {QPalette::Active, QPalette::Highlight, theme.accent},
        {QPalette::Active, QPalette::HighlightedText, theme.textOnAccent},
        {QPalette::Active, QPalette::Link, theme.accent},
        {QPalette::Inactive, QPalette::Highlight, theme.accent},
        {QPalette::Disabled, QPalette::Text, theme.textDisabled},
        {QPalette::Disabled, QPalette::ButtonText, theme.textDisabled},
        {QPalette::Disabled, QPalette::WindowText, theme.textDisabled},
    };
    for (const auto &c : cases)
        EXPECT_EQ(palette.color(c.group, c.role), c.expected)
            << "group " << c.group << " role " << c.role;
}

TEST(ThemeTest, StyleSheetCoversTheStandardControlsWithTokenColours)
{
    const Theme theme;
    const QString sheet = theme.styleSheet();
    // A selector written with " {" matches only the plain rule: "QPushButton {" is not found in
    // "QPushButton:hover {". Entries without the brace are satisfied by any rule that mentions
    // them.
    for (const char *selector : {"QPushButton {", "QPushButton:hover", "QPushButton:pressed",
                                 "QPushButton:disabled", "QLineEdit", "NumberBox {",
                                 "QComboBox {", "QComboBox QAbstractItemView", "IconButton {", "QMenu {", "QMenu::item:selected", "QScrollBar::handle",
                                 "QToolTip"})
        EXPECT_TRUE(sheet.contains(QLatin1String(selector))) << selector;
    EXPECT_TRUE(sheet.contains(theme.accent.name()));
    EXPECT_TRUE(sheet.contains(theme.accentShades.dark.name()));
    EXPECT_TRUE(sheet.contains(theme.strokeControl.name()));
    // Matches a name directly between braces, such as {accent}, which would be a token left
    // unreplaced. An ordinary rule body does not match, since it holds colons, spaces or
    // semicolons.
    const QRegularExpression placeholder(QStringLiteral(R"(\{[A-Za-z]+\})"));
    EXPECT_FALSE(sheet.contains(placeholder)) << placeholder.match(sheet).captured().toStdString();
    // An unbalanced brace makes Qt fail to parse the sheet, which could leave the widgets without
    // it.
    EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
}

TEST(ThemeTest, ApplySetsBodyFontPaletteAndStyleSheet)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Font, palette and style sheet belong to the application object, which the other tests in
    // this process share.
    const QFont oldFont = QApplication::font();
    const QPalette oldPalette = QApplication::palette();
    const QString oldSheet = application->styleSheet();

    Theme::apply(*application);
    const Theme theme;
    // These checks are EXPECT, not ASSERT, so a failure does not return early and the old state is
    // still restored below.
    EXPECT_EQ(QApplication::font().family(), ThemeFonts::bodyFamily());
    EXPECT_EQ(QApplication::font().pixelSize(), theme.fontBody);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme.accent);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme.window);
    EXPECT_EQ(application->styleSheet(), theme.styleSheet());

    application->setStyleSheet(oldSheet);
    QApplication::setPalette(oldPalette);
    QApplication::setFont(oldFont);
}

TEST(ThemeTest, DropDownNumberBoxAndIconButtonAreAsHighAsAButton)
{
    const testing_support::ThemeStyleSheet themed;
    const Theme theme;
    // Each row makes its control with a given parent, so the loop can treat different widget
    // classes alike. The drop-down gets an entry, so that it is measured with text in it.
    const struct
    {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
    } cases[] = {
        {"button", [](QWidget *parent) { return new QPushButton(QStringLiteral("Speichern"), parent); }},
        {"drop-down",
         [](QWidget *parent) {
             auto *box = new DropDown(parent);
             box->addItem(QStringLiteral("Alle Systeme"));
             return box;
         }},
        {"number box", [](QWidget *parent) { return new NumberBox(parent); }},
        {"icon button", [](QWidget *parent) { return new IconButton(Icon::Visibility, parent); }},
    };
    for (const auto &c : cases) {
        QWidget page;
        // The page owns the control and deletes it at the end of the round. The control is created
        // before the page is shown, because a child added to a visible parent stays hidden until
        // it is shown itself.
        QWidget *control = c.make(&page);
        // The page has no layout, so the control keeps the size it asks for itself and is not
        // stretched.
        control->adjustSize();
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        EXPECT_EQ(control->height(), theme.controlHeight) << c.name;
    }
}

TEST(ThemeTest, ToolTipsAreLightWithASubtleBorder)
{
    const testing_support::ThemeStyleSheet themed;
    const Theme theme;
    const QPalette palette = theme.palette();
    EXPECT_EQ(palette.color(QPalette::ToolTipBase), theme.card);
    EXPECT_EQ(palette.color(QPalette::ToolTipText), theme.text);

    QWidget page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // showText() expects global coordinates, hence the mapping from the page.
    QToolTip::showText(page.mapToGlobal(QPoint(10, 10)), QStringLiteral("Durchsuchen"), &page);
    QWidget *tip = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // QTipLabel is a private class of Qt without a public header, so the tool tip is found by
        // its class name among the top-level windows. A hidden one may remain from earlier, hence
        // the visibility check.
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    ASSERT_NE(tip, nullptr);
    const QImage shot = tip->grab().toImage();
    // Column 0 is the border and column 2 is already the fill, so the border is at most two pixels
    // wide. Half the height keeps clear of the corners.
    EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), theme.strokeControl);
    EXPECT_EQ(shot.pixelColor(2, shot.height() / 2), theme.card);
    QToolTip::hideText();
}

TEST(ThemeTest, MenusUseTheBodyFontOverThePlatformsMenuFont)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    const QFont oldFont = QApplication::font();
    // A font set for a class is kept apart from the application's font and wins over it for that
    // class. It is therefore saved and restored separately.
    const QFont oldMenuFont = QApplication::font("QMenu");
    const QString oldSheet = application->styleSheet();

    Theme::apply(*application);
    // What Windows' platform theme does, also again after a change of the system's settings.
    QApplication::setFont(QFont(QStringLiteral("Courier"), 9), "QMenu");
    const Theme theme;

    // A menu of our own (the card menu, the tray menu) and the standard context menu of a
    // text field.
    QMenu menu;
    menu.addAction(QStringLiteral("Ziel-BVS ändern zu …"));
    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu() returns.
    std::unique_ptr<QMenu> context(field.createStandardContextMenu());
    for (QMenu *shown : {&menu, context.get()}) {
        // Style sheet fonts reach a widget when it is polished, which normally happens on first
        // show. Asking for it here gives the final font without opening the menu.
        shown->ensurePolished();
        EXPECT_EQ(shown->font().family(), ThemeFonts::bodyFamily());
        EXPECT_EQ(shown->font().pixelSize(), theme.fontBody);
    }

    application->setStyleSheet(oldSheet);
    QApplication::setFont(oldMenuFont, "QMenu");
    QApplication::setFont(oldFont);
}

} // namespace
