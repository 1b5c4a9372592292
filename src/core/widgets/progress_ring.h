#pragma once

#include <QWidget>

class QVariantAnimation;

/// An indeterminate progress ring: a rotating arc in the accent colour.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressRing(int diameter, qreal strokeWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;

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
