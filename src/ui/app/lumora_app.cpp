#include "ui/app/lumora_app.h"

#include "ui/app/app_shell.h"
#include "ui/app/shell_state.h"
#include "ui/app/window_fit.h"
#include "ui/widgets/enter_presses_button.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>

namespace {

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// Sets the start and the minimum size: 1024 × 640 where the screen holds it, else the screen's
// free area. The frame is known only once the window has been shown; before that it counts as none.
void fitToScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    const QSize size =
        WindowFit::clamp(QSize(LumoraApp::WindowWidth, LumoraApp::WindowHeight), available, margins);
    window->setMinimumSize(size);
    window->resize(size);
}

} // namespace

LumoraApp::LumoraApp(StartupSteps steps, NavigationIndex &navigation, std::function<void()> openHelp,
                     AppShell::PageFactory pages, SplashActions splash, QObject *parent)
    : QObject(parent)
    , m_keyboardFocus(new KeyboardFocus(this))
    , m_state(new ShellState(std::move(steps), this))
{
    applyTheme();
    // Ends with the application's root, which is when the window goes.
    qApp->installEventFilter(new EnterPressesButton(this));
    m_shell = std::make_unique<AppShell>(m_state, &navigation, std::move(openHelp), std::move(pages),
                                         std::move(splash));
}

LumoraApp::~LumoraApp() = default;

void LumoraApp::applyTheme()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Light theme only, whatever the system uses.
    Theme::apply(*qApp);
}

void LumoraApp::show()
{
    AppShell *window = m_shell.get();
    window->setWindowTitle(QStringLiteral("Velmora"));
    window->setWindowState(Qt::WindowNoState);
    fitToScreen(window);
    centreOnScreen(window);
    window->show();
    // The frame's size is known only once the window is shown.
    fitToScreen(window);
    centreOnScreen(window);
    window->raise();
    window->activateWindow();
}

void LumoraApp::showMinimized()
{
    AppShell *window = m_shell.get();
    window->setWindowTitle(QStringLiteral("Velmora"));
    fitToScreen(window);
    centreOnScreen(window);
    window->showMinimized();
    fitToScreen(window);
    centreOnScreen(window);
}

void LumoraApp::bringToFront()
{
    AppShell *window = m_shell.get();
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
