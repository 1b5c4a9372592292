#pragma once

#include <QTabBar>

/// A tab row whose tabs share its whole width equally, whatever their labels.
class EqualTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit EqualTabBar(QWidget *parent = nullptr);

protected:
    /// Every tab asks for the width of the widest; the row then spreads its room evenly.
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
};
