#pragma once

#include <QAbstractButton>

/// An on/off switch: a rounded track, filled with the accent when on, and a round knob. A
/// checkable button underneath, so keyboard use, `toggled` and accessibility come with it.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int TrackWidth = 40;
    static constexpr int TrackHeight = 20;

    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
