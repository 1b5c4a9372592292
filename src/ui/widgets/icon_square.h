/*
 * Declares a fixed-size widget holding a glyph and its two colours, which can be replaced together
 * and read back.
 */
#pragma once

#include "ui/widgets/icon.h"

#include <QColor>
#include <QWidget>

/// A glyph on a small rounded square of a tinted colour.
class IconSquare : public QWidget
{
    Q_OBJECT

public:
    IconSquare(Icon glyph, const QColor &background, const QColor &foreground, int size, QWidget *parent = nullptr);

    // Replaces all three values and repaints once; the size stays as given to the constructor.
    void set(Icon glyph, const QColor &background, const QColor &foreground);
    Icon glyph() const { return m_glyph; }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_glyph;
    QColor m_background;
    QColor m_foreground;
};
