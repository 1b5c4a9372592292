#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPainter;
class QRectF;

/// The keyboard focus ring of one control: a line of the accent colour just outside the
/// control, rounded like it. It lies over the nearest ancestor with room for it, above the
/// control, and follows the control as it moves, resizes, hides and shows; clicks pass through.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    /// Puts the ring around the control.
    explicit FocusRing(QWidget *control);

    QWidget *control() const { return m_control; }

    /// The corner radius the control is drawn with, the ring's inner radius. A control that
    /// is not rounded like the theme's small radius says so here.
    static void setControlRadius(QWidget *control, qreal radius);
    static qreal controlRadius(const QWidget *control);

    /// Paints a ring outside the shape (its rectangle and corner radius), as wide as the theme
    /// says: for controls and delegates that draw their own ring.
    static void paint(QPainter &painter, const QRectF &shape, qreal radius);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _follow();

    QPointer<QWidget> m_control;
    /// The control and its ancestors below the ring's host.
    QList<QPointer<QWidget>> m_path;
};
