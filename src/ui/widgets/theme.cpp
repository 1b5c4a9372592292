/*
 * Turns the design tokens held as members of a Theme into what Qt works with: a QPalette and one
 * stylesheet, both set on the application by apply(). Shades are computed from a base colour by
 * mixing its channels towards 0 or 255. The stylesheet is a text template whose placeholders
 * styleSheet() fills from a table of names and values. Palette and stylesheet colour some of the
 * same controls, so a new look for a state such as disabled has to go into both to stay
 * consistent.
 */
#include "ui/widgets/theme.h"

#include "ui/widgets/theme_fonts.h"

#include <QApplication>
#include <QToolTip>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Moves a channel the fraction t of the way to the target: 69 towards 0 with t = 0.15 is 69 -
// 10.35 = 58.65, so 59; towards 255 it is 69 + 27.9 = 96.9, so 97. A t between 0 and 1 keeps the
// result between channel and target; other values could leave the range 0 to 255 that QColor
// accepts.
int mixChannel(int channel, int target, double t)
{
    // The cast alone would truncate and turn 58.65 into 58.
    return static_cast<int>(std::lround(channel + (target - channel) * t));
}

// One target serves all three colour channels, so this mixes only with greys, black and white
// among them.
QColor mix(const QColor &color, int target, double t)
{
    return QColor(mixChannel(color.red(), target, t), mixChannel(color.green(), target, t),
                  mixChannel(color.blue(), target, t), color.alpha());
}

// Placeholders like {accent} keep the rules readable; every one is replaced below.
constexpr const char *styleTemplate = R"(
#NavigationPane { background-color: {window}; border-right: 1px solid {stroke}; }
#NavigationPane QToolButton {
    color: {text}; border: none; border-radius: {radiusSmall}px; padding: 0 11px;
}
#NavigationPane QToolButton:hover { background-color: {controlHover}; }
#NavigationPane QToolButton:checked { background-color: {controlPressed}; }
#InfoBar { border-bottom: 1px solid {stroke}; }
#Toast { border: 1px solid {strokeControl}; }
#InfoBar[severity="error"], #Toast[severity="error"] { background-color: {infoError}; }
#InfoBar[severity="warning"], #Toast[severity="warning"] { background-color: {infoWarning}; }
#InfoBar[severity="success"], #Toast[severity="success"] { background-color: {infoSuccess}; }
#InfoBar[severity="information"], #Toast[severity="information"] { background-color: {infoInformation}; }
#SystemCard { background-color: {card}; border: 1px solid {stroke}; border-radius: {radiusMedium}px; }
#SectionCard, #KpiStrip { background-color: {card}; border: 1px solid {stroke}; border-radius: {radiusLarge}px; }
#SectionCard:focus { border-color: {accent}; }
#Divider { background-color: {stroke}; border: none; }
#AboutCard, #LicensesCard { background-color: {card}; border: 1px solid {stroke}; border-radius: {radiusLarge}px; }
#UpdateOutcome { border: 1px solid {stroke}; }
QToolTip {
    color: {text}; background-color: {card}; border: 1px solid {strokeControl};
    border-radius: {radiusMedium}px; padding: 4px 8px;
}
QAbstractButton, QTabBar, QAbstractItemView { outline: none; }
QPushButton {
    color: {text}; background-color: {card}; border: 1px solid {strokeControl};
    border-radius: {radiusSmall}px; padding: 5px 12px; min-height: 20px;
}
QPushButton:hover { background-color: {controlHover}; }
QPushButton:pressed { background-color: {controlPressed}; }
QPushButton:disabled { color: {textDisabled}; background-color: {window}; border-color: {stroke}; }
QPushButton:default { color: {textOnAccent}; background-color: {accent}; border-color: {accent}; }
QPushButton:default:hover { background-color: {accentDark}; border-color: {accentDark}; }
QPushButton:default:pressed { background-color: {accentDarker}; border-color: {accentDarker}; }
QPushButton:default:disabled { background-color: {accentLightest}; border-color: {accentLightest}; }
QPushButton[tone="danger"] { color: {textOnAccent}; background-color: {danger}; border-color: {danger}; }
QPushButton[tone="danger"]:hover { background-color: {dangerDark}; border-color: {dangerDark}; }
QPushButton[tone="danger"]:pressed { background-color: {dangerDarker}; border-color: {dangerDarker}; }
#ContentDialog { background-color: {card}; border: 1px solid {strokeControl}; border-radius: {radiusLarge}px; }
#ContentDialogButtons {
    background-color: {window}; border-top: 1px solid {stroke};
    border-bottom-left-radius: {radiusLarge}px; border-bottom-right-radius: {radiusLarge}px;
}
QPushButton:checked { color: {accentStrong}; background-color: {accentSubtle}; border-color: {accent}; }
QPushButton:checked:hover { background-color: {controlPressed}; }
QLineEdit {
    color: {text}; background-color: {card}; border: 1px solid {strokeControl};
    border-radius: {radiusSmall}px; padding: 4px 8px;
    selection-color: {textOnAccent}; selection-background-color: {accent};
    lineedit-password-character: 8226;
}
QLineEdit:hover { border-color: {textMuted}; }
QLineEdit:focus { border-color: {accent}; }
NumberBox {
    color: {text}; background-color: {card}; border: 1px solid {strokeControl};
    border-radius: {radiusSmall}px; padding: 0 {numberBoxButtons}px 0 8px;
    selection-color: {textOnAccent}; selection-background-color: {accent};
}
NumberBox:hover { border-color: {textMuted}; }
NumberBox:focus { border-color: {accent}; }
NumberBox:disabled { color: {textDisabled}; background-color: {window}; border-color: {stroke}; }
#NumberBoxStep { background: transparent; border: none; border-radius: {radiusSmall}px; }
#NumberBoxStep:hover { background-color: {controlHover}; }
#NumberBoxStep:pressed { background-color: {controlPressed}; }
IconButton {
    background-color: {card}; border: 1px solid {strokeControl}; border-radius: {radiusSmall}px;
}
IconButton:hover { background-color: {controlHover}; }
IconButton:pressed { background-color: {controlPressed}; }
IconButton:disabled { background-color: {window}; border-color: {stroke}; }
QComboBox {
    color: {text}; background-color: {card}; border: 1px solid {strokeControl};
    border-radius: {radiusSmall}px; padding: 0 {controlHeight}px 0 11px;
}
QComboBox:hover { background-color: {controlHover}; }
QComboBox:on { background-color: {controlPressed}; }
QComboBox:disabled { color: {textDisabled}; background-color: {window}; border-color: {stroke}; }
QComboBox::drop-down { border: none; width: {controlHeight}px; }
QComboBox::down-arrow { image: none; width: 0; height: 0; }
QComboBox QAbstractItemView {
    color: {text}; background: transparent; border: none; padding: 4px;
    selection-color: {text}; selection-background-color: {controlHover};
}
QComboBox QAbstractItemView::item { min-height: 32px; padding: 0 8px; border-radius: {radiusSmall}px; }
QComboBox QAbstractItemView::item:hover, QComboBox QAbstractItemView::item:selected {
    color: {text}; background-color: {controlHover};
}
QLineEdit:disabled {
    color: {textDisabled}; background-color: {window}; border-color: {stroke};
}
QMenu {
    color: {text}; background-color: {card}; border: 1px solid {stroke};
    border-radius: {radiusMedium}px; padding: 4px;
    font-family: "{bodyFamily}"; font-size: {fontBody}px;
}
QMenu::item { padding: 6px 24px 6px 12px; border-radius: {radiusSmall}px; }
QMenu::item:selected { background-color: {controlHover}; }
QMenu::item:disabled { color: {textDisabled}; }
QMenu::separator { height: 1px; background: {stroke}; margin: 4px 8px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: {strokeControl}; border-radius: 3px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: {textMuted}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

} // namespace

QColor Theme::towardsBlack(const QColor &color, double t)
{
    return mix(color, 0, t);
}

QColor Theme::towardsWhite(const QColor &color, double t)
{
    return mix(color, 255, t);
}

// The values fill AccentShades by position, from darkest to lightest, so reordering its fields
// would mix up the shades without a compile error. For the accent #454C99 the dark step comes out
// as #3B4182 and the lightest as #8C90C0.
Theme::AccentShades Theme::shadesOf(const QColor &base)
{
    return {towardsBlack(base, 0.38), towardsBlack(base, 0.30), towardsBlack(base, 0.15), base,
            towardsWhite(base, 0.15), towardsWhite(base, 0.30), towardsWhite(base, 0.38)};
}

QColor Theme::infoBarBackground(Severity severity) const
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // newly added severity.
    switch (severity) {
    case Severity::Error:
        return infoError;
    case Severity::Warning:
        return infoWarning;
    case Severity::Success:
        return infoSuccess;
    case Severity::Information:
        return infoInformation;
    }
    // Reached only with a value outside the four enumerators.
    return infoInformation;
}

// Active and Inactive get the same colours, so controls keep their look when the window loses the
// focus. Only the disabled group differs, and only in some roles.
QPalette Theme::palette() const
{
    QPalette result;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor foreground = disabled ? textDisabled : text;
        result.setColor(group, QPalette::Window, window);
        result.setColor(group, QPalette::WindowText, foreground);
        // A disabled field takes the window colour instead of the white card, as the `:disabled`
        // rules for inputs and buttons in the stylesheet do.
        result.setColor(group, QPalette::Base, disabled ? window : card);
        result.setColor(group, QPalette::AlternateBase, window);
        result.setColor(group, QPalette::Text, foreground);
        result.setColor(group, QPalette::PlaceholderText, disabled ? textDisabled : textMuted);
        result.setColor(group, QPalette::Button, disabled ? window : card);
        result.setColor(group, QPalette::ButtonText, foreground);
        result.setColor(group, QPalette::BrightText, textOnAccent);
        // The same shade fills a disabled default button in the stylesheet.
        result.setColor(group, QPalette::Highlight, disabled ? accentShades.lightest : accent);
        result.setColor(group, QPalette::HighlightedText, textOnAccent);
        // From here on the group makes no difference: links, tool tips and the bevel roles look
        // the same when disabled.
        result.setColor(group, QPalette::Link, accent);
        result.setColor(group, QPalette::LinkVisited, accentShades.dark);
        result.setColor(group, QPalette::ToolTipBase, card);
        result.setColor(group, QPalette::ToolTipText, text);
        // The five bevel roles run from light to dark, #FFFFFF, #F0F0F4, #E3E3E8, #C8C8D0 and
        // #5F6368. Keep that order when changing a token, as styles draw raised and sunken edges
        // from it.
        result.setColor(group, QPalette::Light, card);
        result.setColor(group, QPalette::Midlight, controlHover);
        result.setColor(group, QPalette::Mid, stroke);
        result.setColor(group, QPalette::Dark, strokeControl);
        result.setColor(group, QPalette::Shadow, textMuted);
    }
    return result;
}

// Some rules share a token because their sizes must agree: a combo box reserves {controlHeight},
// 32 px, at its right, which is also the width of its drop-down part, so the text ends before it.
QString Theme::styleSheet() const
{
    // Each pair is a placeholder's name without braces and the text to put there. QColor::name()
    // writes #RRGGBB and drops the alpha, so a translucent token such as smoke would come out
    // opaque. Sizes go in as bare numbers because the template supplies the px; numberBoxButtons
    // is 2 * 24 + 8 = 56.
    const std::vector<std::pair<QString, QString>> tokens{
        {QStringLiteral("accent"), accent.name()},
        {QStringLiteral("accentDark"), accentShades.dark.name()},
        {QStringLiteral("accentDarker"), accentShades.darker.name()},
        {QStringLiteral("accentLightest"), accentShades.lightest.name()},
        {QStringLiteral("danger"), danger.name()},
        {QStringLiteral("dangerDark"), towardsBlack(danger, 0.15).name()},
        {QStringLiteral("dangerDarker"), towardsBlack(danger, 0.30).name()},
        {QStringLiteral("accentSubtle"), accentSubtle.name()},
        {QStringLiteral("accentStrong"), accentStrong.name()},
        {QStringLiteral("text"), text.name()},
        {QStringLiteral("textMuted"), textMuted.name()},
        {QStringLiteral("textDisabled"), textDisabled.name()},
        {QStringLiteral("textOnAccent"), textOnAccent.name()},
        {QStringLiteral("stroke"), stroke.name()},
        {QStringLiteral("strokeControl"), strokeControl.name()},
        {QStringLiteral("window"), window.name()},
        {QStringLiteral("card"), card.name()},
        {QStringLiteral("controlHover"), controlHover.name()},
        {QStringLiteral("controlPressed"), controlPressed.name()},
        {QStringLiteral("infoError"), infoError.name()},
        {QStringLiteral("infoWarning"), infoWarning.name()},
        {QStringLiteral("infoSuccess"), infoSuccess.name()},
        {QStringLiteral("infoInformation"), infoInformation.name()},
        // Named here, not only on the application: Windows' platform theme gives menus a font
        // of their own (the system's menu font), which a widget takes over the application's.
        {QStringLiteral("bodyFamily"), ThemeFonts::bodyFamily()},
        {QStringLiteral("fontBody"), QString::number(fontBody)},
        {QStringLiteral("radiusSmall"), QString::number(radiusSmall)},
        {QStringLiteral("radiusMedium"), QString::number(radiusMedium)},
        {QStringLiteral("radiusLarge"), QString::number(radiusLarge)},
        {QStringLiteral("controlHeight"), QString::number(controlHeight)},
        // Room for the number box's two step buttons and the gap around them.
        {QStringLiteral("numberBoxButtons"), QString::number(2 * numberBoxStep + spacingSmall)},
    };
    // The order of the rules in the template matters: of two equally specific rules that match, Qt
    // takes the later one. A pressed button is usually hovered too, and shows the pressed colour
    // only because `:pressed` comes after `:hover`.
    QString sheet = QString::fromUtf8(styleTemplate);
    // The braces are part of the search text, so {accent} does not match inside {accentDark} and
    // the order of the table is free. The braces of the rules themselves are left alone, as a
    // space or line break follows them. A placeholder without an entry in the table would stay in
    // the sheet as literal text.
    for (const auto &[name, value] : tokens)
        sheet.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return sheet;
}

void Theme::apply(QApplication &application)
{
    // Members are initialised in the order of their declaration, so accent has its value before
    // accentShades is computed from it.
    const Theme theme;
    // Asking for the body font registers the font files, which needs the running application that
    // the parameter stands for.
    QApplication::setFont(ThemeFonts::body(theme.fontBody));
    QApplication::setPalette(theme.palette());
    // Tool tips keep a palette of their own, which the application's does not replace.
    QToolTip::setPalette(theme.palette());
    // Set last, so widgets are restyled with the new font and palette already in place.
    application.setStyleSheet(theme.styleSheet());
}
