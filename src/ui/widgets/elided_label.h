#pragma once

#include <QColor>
#include <QWidget>

/// Plain text wrapped over at most a number of lines; what does not fit ends in "…".
class ElidedLabel : public QWidget
{
    Q_OBJECT

public:
    ElidedLabel(const QString &text, int maximumLines, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setColor(const QColor &color);
    /// The lines as drawn at a width.
    QStringList linesAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_maximumLines;
};
