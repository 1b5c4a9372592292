#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

/// Plain-text labels in a given font and colour, so screens do not repeat the palette dance.
class StyledLabel
{
public:
    static QLabel *create(const QString &text, const QFont &font, const QColor &color, QWidget *parent);
    /// Sets the colour of the label's text (kept when disabled).
    static void setColor(QLabel *label, const QColor &color);
};
