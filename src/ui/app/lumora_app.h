#pragma once

#include "ui/app/app_shell.h"
#include "ui/app/startup_steps.h"

#include <QObject>

#include <functional>

class KeyboardFocus;
class NavigationIndex;
class ShellState;

/// The application's root: sets up the look (font, light theme, accent colour), creates the
/// shell with its state, which starts the start-up sequence, and prepares the window.
class LumoraApp : public QObject
{
    Q_OBJECT

public:
    static constexpr int WindowWidth = 1024;
    static constexpr int WindowHeight = 640;

    /// `navigation` is the application-wide page index; `openHelp` opens the help page;
    /// `pages` builds the page of each entry (plain pages when empty); `splash` is where the
    /// splash view's buttons lead when the start-up fails.
    LumoraApp(StartupSteps steps, NavigationIndex &navigation, std::function<void()> openHelp = {},
              AppShell::PageFactory pages = {}, SplashActions splash = {}, QObject *parent = nullptr);
    ~LumoraApp() override;

    /// Brings the window to normal state at 1024 × 640 (or the screen's free area where that
    /// is smaller, which is then also the minimum size), centred, titled "Velmora"; then shows
    /// it and gives it the focus.
    void show();

    /// The same, but the window starts minimised (a start in the background without a tray).
    void showMinimized();

    /// Restores the window if minimised or hidden, raises it and gives it the focus.
    void bringToFront();

    /// The look of every window of the program: font, light theme, accent colour.
    static void applyTheme();

    AppShell *shell() const { return m_shell.get(); }
    ShellState *state() const { return m_state; }

private:
    KeyboardFocus *m_keyboardFocus;
    ShellState *m_state;
    std::unique_ptr<AppShell> m_shell;
};
