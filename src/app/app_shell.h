#pragma once

#include <QWidget>

class QStackedWidget;
class ShellState;

/// The one window of the application: the splash view until start-up is done, then the pages.
class AppShell : public QWidget
{
    Q_OBJECT

public:
    explicit AppShell(ShellState *state, QWidget *parent = nullptr);

    /// True while the splash view is the page on screen.
    bool isShowingSplash() const;

private:
    void _rebuild();

    ShellState *m_state;
    QStackedWidget *m_pages;
    QWidget *m_splash;
    QWidget *m_content;
};
