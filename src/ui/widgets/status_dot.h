#pragma once

#include <QColor>
#include <QWidget>

/// A small filled circle that signals a state by its colour.
class StatusDot : public QWidget
{
    Q_OBJECT

public:
    explicit StatusDot(const QColor &color, int diameter = 8, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_diameter;
};
