#pragma once

#include "ui/app/splash_view.h"
#include "foundation/errors/result.h"
#include "ui/widgets/theme.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class InfoBar;
class NavigationIndex;
class NavigationPane;
class QStackedWidget;
class QVBoxLayout;
class ShellState;

/// The one window of the application: the splash view until start-up is done; then the
/// info bars (a failed REST API start, the newest processing error or service warning)
/// above the navigation pane and the page of the selected entry.
class AppShell : public QWidget
{
    Q_OBJECT

public:
    /// Stops and restarts the background services and the API (the shell state's operation).
    using RestartOperation = std::function<QCoro::Task<Result<void>>()>;
    /// Builds the page of a navigation entry (by its position), handing it the shell's
    /// restart operation; the shell deletes the page when another entry is picked.
    using PageFactory = std::function<QWidget *(int index, RestartOperation restart, QWidget *parent)>;

    /// Positions of the navigation entries.
    enum Entry { Home = 0, Orders = 1, Systems = 2, Documentation = 3, Log = 4, Settings = 5 };

    /// `openHelp` opens the help page (picking "Dokumentation"); `pages` defaults to a
    /// plain page naming the entry; `splash` is where the splash view's buttons lead when the
    /// start-up fails.
    AppShell(ShellState *state, NavigationIndex *navigation, std::function<void()> openHelp,
             PageFactory pages = {}, SplashActions splash = {}, QWidget *parent = nullptr);

    /// True while the splash view is the page on screen.
    bool isShowingSplash() const;
    SplashView *splashView() const { return m_splash; }
    QList<InfoBar *> infoBars() const;
    NavigationPane *navigationPane() const { return m_pane; }
    /// The page on screen; none before start-up is done.
    QWidget *currentPage() const { return m_page; }

    /// Reads the page on screen again (F5): through its own `reload()` slot when it has one,
    /// else by building it anew.
    void reloadPage();

    /// The label of the entry at this position.
    static QString entryLabel(int index);
    /// A plain page that names its entry.
    static QWidget *placeholderPage(int index, QWidget *parent);

private:
    /// What one bar shows.
    struct BarContent
    {
        Theme::Severity severity;
        QString title;
        QString text;
        bool closable;
        QString detail = {};
    };

    /// The user picked the entry at this position, in the pane or with its shortcut.
    void _pick(int index);
    /// Strg+1 … Strg+6 pick the entries in their order, F5 reads the page again.
    void _addShortcuts();
    void _focusFirstControlOf(QPointer<QWidget> page);
    void _rebuild();
    /// Brings the bars in line with the state. A bar that would show the same again stays
    /// as it is (no flicker, a text selection in it survives); only changed bars are replaced.
    void _rebuildBars();
    /// Shows `content` in `slot` at `position` of the bar column, or removes the slot's bar;
    /// true when a new bar was made.
    bool _placeBar(QPointer<InfoBar> &slot, int position, const std::optional<BarContent> &content);
    void _showPage(int index);

    ShellState *m_state;
    NavigationIndex *m_navigation;
    std::function<void()> m_openHelp;
    PageFactory m_pageFactory;
    QStackedWidget *m_stack;
    SplashView *m_splash;
    QWidget *m_content;
    QVBoxLayout *m_barLayout;
    QPointer<InfoBar> m_apiBar;
    QPointer<InfoBar> m_bannerBar;
    NavigationPane *m_pane;
    QVBoxLayout *m_pageLayout;
    QPointer<QWidget> m_page;
    int m_pageIndex = -1;
    /// The next page built takes the focus (it was asked for from the keyboard).
    bool m_focusNextPage = false;
};
