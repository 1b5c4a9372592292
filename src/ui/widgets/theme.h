#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

/// The window's design tokens by meaning: colours, accent shades, info-bar backgrounds, radii,
/// spacing and font sizes. The palette and the one application-wide stylesheet are derived
/// from them, so a screen takes every colour from here and never names a hex value itself.
class Theme
{
public:
    enum class Severity { Error, Warning, Success, Information };

    /// The accent in seven steps, from mixed towards black to mixed towards white.
    struct AccentShades
    {
        QColor darkest;
        QColor darker;
        QColor dark;
        QColor normal;
        QColor light;
        QColor lighter;
        QColor lightest;
    };

    /// Each channel c becomes c·(1−t), rounded to nearest; alpha is kept.
    static QColor towardsBlack(const QColor &color, double t);
    /// Each channel c becomes c + (255−c)·t, rounded to nearest; alpha is kept.
    static QColor towardsWhite(const QColor &color, double t);
    /// 0.38, 0.30 and 0.15 towards black, the base, then 0.15, 0.30 and 0.38 towards white.
    static AccentShades shadesOf(const QColor &base);

    // Colours by meaning.
    QColor accent{0x45, 0x4C, 0x99};
    AccentShades accentShades = shadesOf(accent);
    QColor success{0x2F, 0x7A, 0x4D};  ///< ready, running
    QColor danger{0xA4, 0x1C, 0x2B};   ///< errors
    QColor warning{0x9D, 0x5D, 0x00};  ///< warning icons on the light yellow bar
    QColor text{0x1B, 0x1B, 0x1F};
    QColor textMuted{0x5F, 0x63, 0x68};
    QColor textDisabled{0xA0, 0xA0, 0xA8};
    QColor textOnAccent{0xFF, 0xFF, 0xFF};
    QColor stroke{0xE3, 0xE3, 0xE8};       ///< card and divider borders
    QColor strokeControl{0xC8, 0xC8, 0xD0}; ///< borders of inputs and buttons
    QColor window{0xF7, 0xF7, 0xFA};
    QColor card{0xFF, 0xFF, 0xFF};
    QColor controlHover{0xF0, 0xF0, 0xF4};
    QColor controlPressed{0xE6, 0xE6, 0xEC};
    QColor smoke{0x00, 0x00, 0x00, 0x4D};  ///< the dimmed layer under an in-window dialog

    // Tinted surfaces and their strong counterparts: badges, key-figure icons, status dots.
    QColor ink{0x1F, 0x23, 0x47};            ///< figures; the darkest end of the banner
    QColor inkMid{0x2C, 0x31, 0x63};         ///< the middle of the banner's gradient
    QColor highlight{0xE8, 0x75, 0x4A};      ///< the banner's date line
    QColor neutralSubtle{0xE9, 0xEA, 0xF2};  ///< waiting or finished badges
    QColor neutralStrong{0x5A, 0x5D, 0x76};
    QColor accentSubtle{0xE6, 0xE8, 0xF3};   ///< in-progress badges
    QColor accentStrong{0x39, 0x3F, 0x80};
    QColor successSubtle{0xE7, 0xF3, 0xEC};
    QColor dangerSubtle{0xFA, 0xE8, 0xEA};
    QColor inactive{0x86, 0x89, 0xA4};       ///< a status dot with nothing to report

    // The order card and its workflow stepper.
    QColor cardSubtle{0xFB, 0xFB, 0xFD};      ///< background of an unselected order card
    QColor strokeCard{0xDC, 0xDE, 0xEB};      ///< order card border, pending steps and lines
    QColor portraitBackground{0xF4, 0xF4, 0xF9};
    double selectedCardTint = 0.08;           ///< accent opacity behind a selected card
    double acknowledgedCardOpacity = 0.55;    ///< the contents of a card the PVS has taken over

    // Log lines by level, as the log viewer colours them.
    QColor logError{0xE8, 0x11, 0x23};
    QColor logWarning{0xF7, 0x63, 0x0C};

    // Info-bar backgrounds by severity.
    QColor infoError{0xFD, 0xE7, 0xE9};
    QColor infoWarning{0xFF, 0xF4, 0xCE};
    QColor infoSuccess{0xDF, 0xF6, 0xDD};
    QColor infoInformation{0xF0, 0xF6, 0xFF};

    // Corner radii in pixels.
    int radiusSmall = 4;   ///< buttons, inputs, menu items
    int radiusMedium = 6;  ///< menus, tool tips
    int radiusLarge = 8;   ///< cards

    // Spacing in pixels.
    int spacingXSmall = 4;
    int spacingSmall = 8;
    int spacingMedium = 12;
    int spacingLarge = 16;
    int spacingXLarge = 24;

    // Font sizes in pixels.
    int fontCaption = 12;
    int fontBody = 14;
    int fontSubtitle = 16;
    int fontTitle = 20;
    int fontPageTitle = 18;     ///< the title of every page
    int fontDisplay = 30;       ///< the key figures of the dashboard
    int fontHeroGreeting = 28;  ///< the dashboard's greeting
    int fontHeroClock = 36;     ///< the dashboard's clock
    int fontCardInitials = 16;  ///< the initials in an order card's portrait box
    int fontCardStep = 11;      ///< the labels and numbers of an order card's stepper
    int fontErrorDetail = 11;   ///< a stored error text under its sentence (cards, toasts, dashboard)

    // Sizes of recurring parts in pixels.
    int ringLarge = 32;           ///< the progress ring of a loading page
    qreal ringLargeStroke = 3;
    int dialogWidth = 360;        ///< the least width of a dialog's text
    int controlHeight = 32;       ///< buttons, drop-down lists, number boxes
    int numberBoxStep = 24;       ///< each of a number box's step buttons, square
    int focusRingWidth = 2;       ///< the keyboard focus ring, drawn just outside its control
    int navigationPillWidth = 3;  ///< the accent mark at the selected navigation entry
    int navigationPillHeight = 16;
    /// The widest a page's content grows; a wider window centres it. Lines and steppers
    /// longer than this are hard to follow across.
    int contentMaxWidth = 1120;

    QColor infoBarBackground(Severity severity) const;
    /// The palette of the light look; disabled texts use textDisabled.
    QPalette palette() const;
    /// The one stylesheet for the standard controls, generated from the tokens.
    QString styleSheet() const;

    /// Loads the fonts and sets the body font, the palette and the stylesheet on the application.
    static void apply(QApplication &application);
};
