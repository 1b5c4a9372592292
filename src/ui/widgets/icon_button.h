#pragma once

#include "ui/widgets/icon.h"

#include <QToolButton>

/// A square button that shows only a glyph (browse, show or hide a key), as high as the
/// text boxes and buttons beside it, framed like a button. Its tooltip is its accessible name.
class IconButton : public QToolButton
{
    Q_OBJECT

public:
    static constexpr int GlyphSize = 16;

    explicit IconButton(Icon glyph, QWidget *parent = nullptr);

    void setGlyph(Icon glyph);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _updateIcon();

    Icon m_glyph;
};
