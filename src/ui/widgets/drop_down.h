#pragma once

#include <QComboBox>

/// A drop-down list in the window's form: as high as a button, rounded, a chevron at its
/// right, and a pop-up with rounded corners whose entry under the mouse or the keys is only
/// lightly shaded. The look comes from the theme's stylesheet; this class gives the pop-up
/// the frameless, see-through window its rounded corners need and paints the chevron.
class DropDown : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int ChevronSize = 16;

    explicit DropDown(QWidget *parent = nullptr);

    /// Where the chevron is drawn, in the box's coordinates.
    QRect chevronRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    /// Paints the pop-up's rounded card in place of its square frame.
    bool eventFilter(QObject *watched, QEvent *event) override;
};
