#pragma once

#include <QTabBar>

/// A row of tabs in the window's form: each tab as wide as its label, the labels muted but
/// for the selected one, which has a short accent pill under it; a light shade under the
/// mouse. It draws the keyboard's focus ring around the current tab itself.
class TabBar : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int TabHeight = 40;
    static constexpr int PillWidth = 16;
    static constexpr int PillHeight = 3;

    explicit TabBar(QWidget *parent = nullptr);

    /// The drawn shape of a tab (its shade, the ring around it), inside its tab rectangle.
    QRect tabShape(int index) const;
    /// The accent pill of the selected tab.
    QRect pillRect(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
};
