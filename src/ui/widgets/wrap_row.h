#pragma once

#include <QWidget>

class QBoxLayout;

/// Two groups of controls side by side, the first taking the width the second, at the right
/// edge, leaves; where the width does not
/// hold both, the second goes onto a line of its own below the first, still at the right edge.
/// So a toolbar stays whole in a narrow window instead of cutting its labels.
class WrapRow : public QWidget
{
    Q_OBJECT

public:
    /// Takes both groups as children; `spacing` lies between them, across and down.
    WrapRow(QWidget *lead, QWidget *trail, int spacing, QWidget *parent = nullptr);

    bool isWrapped() const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _wrap(bool wrapped);

    QWidget *m_lead;
    QWidget *m_trail;
    QBoxLayout *m_layout;
};
