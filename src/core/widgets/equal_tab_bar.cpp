/*
 * Makes tabs equally wide by giving each the largest width hint in the row, while the height stays
 * the tab's own.
 */
#include "core/widgets/equal_tab_bar.h"

#include <algorithm>

EqualTabBar::EqualTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setExpanding(true);
    setDrawBase(false);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(false);
}

QSize EqualTabBar::tabSizeHint(int index) const
{
    // With width hints of 40, 70 and 55, each tab asks for 70.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, QTabBar::tabSizeHint(i).width());
    return QSize(widest, QTabBar::tabSizeHint(index).height());
}

QSize EqualTabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}
