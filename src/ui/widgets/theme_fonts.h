#pragma once

#include <QFont>
#include <QString>

/// The window's fonts: Inter for text and Material Icons for glyphs, both registered in
/// QFontDatabase from the application's resources the first time they are asked for.
class ThemeFonts
{
public:
    /// Family name of the body font as QFontDatabase registered it.
    static QString bodyFamily();
    /// Family name of the icon font as QFontDatabase registered it.
    static QString iconFamily();
    /// The body font at a size in pixels.
    static QFont body(int pixelSize);
    /// "Consolas" where installed, else the system's fixed-pitch font, at a size in pixels.
    static QFont monospace(int pixelSize);

private:
    struct Families
    {
        QString body;
        QString icons;
    };
    static const Families &_families();
};
