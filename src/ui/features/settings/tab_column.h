#pragma once

#include <QScrollArea>

class QVBoxLayout;

/// The body of a settings tab: a left-aligned column at most 600 px wide that scrolls when
/// the tab is lower than its content.
class TabColumn : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int MaximumWidth = 600;

    explicit TabColumn(QWidget *parent = nullptr);

    /// Where the tab adds its rows, top to bottom.
    QVBoxLayout *column() const { return m_column; }
    QWidget *columnWidget() const { return m_columnWidget; }

private:
    QWidget *m_columnWidget;
    QVBoxLayout *m_column;
};
