#pragma once

#include <QToolButton>

/// An entry of the navigation pane: a flat button whose background the stylesheet shades on
/// hover and selection, with a short accent pill at its left edge while it is selected.
class NavigationEntry : public QToolButton
{
    Q_OBJECT

public:
    explicit NavigationEntry(QWidget *parent = nullptr);

    /// Where the pill is drawn while the entry is selected, in the entry's coordinates.
    QRect pillRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
