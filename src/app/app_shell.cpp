/*
 * Stacks the splash view and the content in one QStackedWidget and lets the shell state choose
 * between them. Each changed() signal runs _rebuild(), which reads the state afresh and keeps
 * nothing of its own.
 */
#include "app/app_shell.h"

#include "app/shell_state.h"
#include "app/splash_view.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

AppShell::AppShell(ShellState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pages(new QStackedWidget(this))
    , m_splash(new SplashView(m_pages))
    , m_content(new QLabel(QStringLiteral("Velmora ist bereit."), m_pages))
{
    static_cast<QLabel *>(m_content)->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_splash);
    m_pages->addWidget(m_content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    connect(m_state, &ShellState::changed, this, &AppShell::_rebuild);
    // The signal reports later changes only, so the first page is chosen here.
    _rebuild();
}

bool AppShell::isShowingSplash() const
{
    return m_pages->currentWidget() == m_splash;
}

void AppShell::_rebuild()
{
    m_pages->setCurrentWidget(m_state->isReady() ? m_content : m_splash);
}
