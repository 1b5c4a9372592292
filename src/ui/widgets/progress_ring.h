#pragma once

#include <QWidget>

class QVariantAnimation;

/// An indeterminate progress ring: a rotating arc in the accent colour. It turns while shown
/// (and the window moves at all, see Motion), and stops when hidden.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(int diameter, qreal strokeWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    qreal m_strokeWidth;
    int m_angle = 0;
    QVariantAnimation *m_animation;
};
