/*
 * Paints a two-state button as a rounded track with a knob. The fixed size policy set in the
 * constructor holds the widget to sizeHint, which is the track's size. No switch state is kept
 * here: each paint reads isChecked and isEnabled from the base class.
 */
#include "ui/widgets/toggle_switch.h"

#include "ui/widgets/focus_ring.h"
#include "ui/widgets/theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The keyboard's focus ring follows the rounded ends of the track.
    FocusRing::setControlRadius(this, TrackHeight / 2.0);
}

QSize ToggleSwitch::sizeHint() const
{
    return {TrackWidth, TrackHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const Theme theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, TrackWidth, TrackHeight).translated(
        (width() - TrackWidth) / 2.0, (height() - TrackHeight) / 2.0);
    // Half the pen width inside, so the border stays crisp.
    const QRectF outline = track.adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    // Disabled wins over checked, so a disabled switch shows on or off by its knob alone.
    const QColor fill = !isEnabled() ? theme.stroke : on ? theme.accent : theme.card;
    painter.setPen(on || !isEnabled() ? Qt::NoPen : QPen(theme.textMuted, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);

    const qreal knob = on ? 14 : 12;
    // In a widget 40 wide, the on knob starts at 40 - 3 - 14 = 23, and the off knob spans 4 to 16.
    const qreal x = on ? track.right() - 3 - knob : track.left() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? theme.textOnAccent : theme.textMuted);
    painter.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
}
