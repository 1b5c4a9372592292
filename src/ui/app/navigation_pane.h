#pragma once

#include "ui/widgets/icon.h"

#include <QList>
#include <QString>
#include <QWidget>

class QToolButton;

/// The navigation pane at the window's left: a menu button (50 × 40 px) that shows or hides
/// the labels, the main entries at the top and the footer entries at the bottom. Compact,
/// it shows the icons only; every entry keeps its label as accessible name and tooltip.
class NavigationPane : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        Icon glyph;
        QString label;
        /// Picking it does not select it (an entry that opens something outside the window).
        bool selectable = true;
        /// Stands at the bottom of the pane.
        bool footer = false;
    };

    static constexpr int CompactWidth = 50;
    static constexpr int ExpandedWidth = 220;

    explicit NavigationPane(QList<Entry> entries, QWidget *parent = nullptr);

    /// Marks the entry at this position (in entry order) as selected.
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QToolButton *menuButton() const { return m_menu; }
    QToolButton *entryButton(int index) const { return m_buttons.value(index); }

Q_SIGNALS:
    /// The user picked the entry at this position.
    void picked(int index);

protected:
    /// Up and Down move the focus between the entries; Enter picks the focused one.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Entry> m_entries;
    QList<QToolButton *> m_buttons;
    QToolButton *m_menu;
    int m_current = -1;
    bool m_expanded = false;
};
