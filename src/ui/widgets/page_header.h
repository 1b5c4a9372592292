#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

/// The head of a page: its title on the left, in the one size every page title has, and
/// its actions (buttons, a filter) on the right in the order they are added.
class PageHeader : public QWidget
{
    Q_OBJECT

public:
    explicit PageHeader(const QString &title, QWidget *parent = nullptr);

    void addAction(QWidget *action);
    QString title() const;
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title;
    QHBoxLayout *m_row;
};
