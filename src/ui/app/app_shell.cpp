#include "ui/app/app_shell.h"

#include "ui/app/navigation_index.h"
#include "ui/app/navigation_pane.h"
#include "ui/app/shell_state.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/key_hint.h"

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QList<NavigationPane::Entry> &entries()
{
    static const QList<NavigationPane::Entry> list{
        {Icon::Home, QStringLiteral("Übersicht")},
        {Icon::Assignment, QStringLiteral("Aufträge")},
        {Icon::Dns, QStringLiteral("Systeme")},
        {Icon::MenuBook, QStringLiteral("Dokumentation"), false, true},
        {Icon::Article, QStringLiteral("Log"), true, true},
        {Icon::Settings, QStringLiteral("Konfiguration"), true, true},
    };
    return list;
}

} // namespace

AppShell::AppShell(ShellState *state, NavigationIndex *navigation, std::function<void()> openHelp,
                   PageFactory pages, SplashActions splash, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_navigation(navigation)
    , m_openHelp(std::move(openHelp))
    , m_pageFactory(pages ? std::move(pages)
                          : PageFactory([](int index, RestartOperation, QWidget *parent) {
                                return placeholderPage(index, parent);
                            }))
    , m_stack(new QStackedWidget(this))
    , m_splash(new SplashView(std::move(splash), m_stack))
    , m_content(new QWidget(m_stack))
    , m_barLayout(new QVBoxLayout)
    , m_pane(new NavigationPane(entries(), m_content))
    , m_pageLayout(new QVBoxLayout)
{
    m_stack->addWidget(m_splash);
    m_stack->addWidget(m_content);

    m_barLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->setSpacing(0);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_pane);
    body->addLayout(m_pageLayout, 1);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addLayout(m_barLayout);
    content->addLayout(body, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    connect(m_pane, &NavigationPane::picked, this, &AppShell::_pick);
    _addShortcuts();
    connect(m_navigation, &NavigationIndex::changed, this, [this](int index) {
        if (m_state->isReady())
            _showPage(index);
    });
    connect(m_splash, &SplashView::retryRequested, m_state, &ShellState::retryStartup);
    connect(m_state, &ShellState::changed, this, &AppShell::_rebuild);
    _rebuild();
}

bool AppShell::isShowingSplash() const
{
    return m_stack->currentWidget() == m_splash;
}

QList<InfoBar *> AppShell::infoBars() const
{
    QList<InfoBar *> bars;
    for (int i = 0; i < m_barLayout->count(); ++i) {
        if (auto *bar = qobject_cast<InfoBar *>(m_barLayout->itemAt(i)->widget()))
            bars.append(bar);
    }
    return bars;
}

QString AppShell::entryLabel(int index)
{
    return entries().value(index).label;
}

QWidget *AppShell::placeholderPage(int index, QWidget *parent)
{
    auto *page = new QLabel(entryLabel(index), parent);
    page->setAlignment(Qt::AlignCenter);
    page->setAccessibleName(entryLabel(index));
    return page;
}

void AppShell::_pick(int index)
{
    if (index == Documentation) {
        if (m_openHelp)
            m_openHelp();
        return;
    }
    m_navigation->setValue(index);
}

void AppShell::_addShortcuts()
{
    // Owned by the shell's content, so they rest while the splash view shows; an open
    // question holds them back as well.
    for (int index = 0; index < entries().size(); ++index) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)), m_content);
        connect(shortcut, &QShortcut::activated, this, [this, index] {
            m_focusNextPage = true;
            _pick(index);
        });
        m_pane->entryButton(index)->setToolTip(KeyHint::withKeys(entryLabel(index), KeyHint::page(index)));
    }
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), m_content);
    connect(reload, &QShortcut::activated, this, &AppShell::reloadPage);
}

void AppShell::reloadPage()
{
    if (!m_page)
        return;
    // A page that can read its data again keeps what staff set on it (tab, filter);
    // any other page is built anew, which reads everything again.
    if (m_page->metaObject()->indexOfMethod("reload()") >= 0) {
        QMetaObject::invokeMethod(m_page, "reload");
        return;
    }
    m_focusNextPage = m_page->isAncestorOf(QApplication::focusWidget());
    const int index = m_pageIndex;
    m_pageIndex = -1;
    _showPage(index);
}

void AppShell::_focusFirstControlOf(QPointer<QWidget> page)
{
    if (!page)
        return;
    for (QWidget *widget = page->nextInFocusChain(); widget && widget != page; widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible()
            && widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // Its controls are still loading: Tab starts from the page.
    page->setFocus(Qt::TabFocusReason);
}

void AppShell::_rebuild()
{
    if (!m_state->isReady()) {
        if (const std::optional<QString> &failure = m_state->startupFailure())
            m_splash->showFailure(*failure);
        else
            m_splash->showStarting();
        m_stack->setCurrentWidget(m_splash);
        return;
    }
    _rebuildBars();
    m_stack->setCurrentWidget(m_content);
    if (!m_page)
        _showPage(m_navigation->value());
}

void AppShell::_rebuildBars()
{
    std::optional<BarContent> api;
    if (const std::optional<QString> &error = m_state->apiStartError())
        api = BarContent{Theme::Severity::Error, QStringLiteral("REST-API nicht verfügbar"), *error, false};
    std::optional<BarContent> banner;
    if (const std::optional<Banner> &shown = m_state->banner()) {
        const bool isError = shown->severity == BannerSeverity::error;
        banner = BarContent{isError ? Theme::Severity::Error : Theme::Severity::Warning,
                            isError ? QStringLiteral("Verarbeitungsfehler") : QStringLiteral("Dienst-Warnung"),
                            shown->message, true, shown->detail};
    }
    _placeBar(m_apiBar, 0, api);
    if (_placeBar(m_bannerBar, m_apiBar ? 1 : 0, banner))
        connect(m_bannerBar, &InfoBar::closeRequested, m_state, &ShellState::clearBanner);
}

bool AppShell::_placeBar(QPointer<InfoBar> &slot, int position, const std::optional<BarContent> &content)
{
    if (slot && content && slot->severity() == content->severity && slot->title() == content->title
        && slot->text() == content->text && slot->detail() == content->detail
        && (slot->closeButton() != nullptr) == content->closable) {
        return false;
    }
    if (slot) {
        // A bar may be replaced from its own close button's click: it goes once that has returned.
        m_barLayout->removeWidget(slot);
        slot->hide();
        slot->deleteLater();
        slot = nullptr;
    }
    if (!content)
        return false;
    slot = new InfoBar(content->severity, content->title, content->text, content->closable, m_content);
    slot->setDetail(content->detail);
    m_barLayout->insertWidget(position, slot);
    // Shown now, in the same pass as the old bar's removal: a layout would otherwise show the
    // page without either bar for a moment and move it up and down again.
    slot->show();
    return true;
}

void AppShell::_showPage(int index)
{
    if (index == m_pageIndex && m_page)
        return;
    // The old page may be what asked for the switch (a card on the dashboard): it goes once
    // the event that asked has been handled.
    if (m_page) {
        m_pageLayout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_pageIndex = index;
    // The state outlives the shell and its pages (the application owns both).
    m_page = m_pageFactory(index, [state = m_state] { return state->restartServices(); }, m_content);
    m_pageLayout->addWidget(m_page);
    m_pane->setCurrentIndex(index);
    if (std::exchange(m_focusNextPage, false)) {
        // The page is shown on the next turn of the event loop; its controls take the focus
        // once they are visible.
        QMetaObject::invokeMethod(
            this, [this, page = QPointer<QWidget>(m_page)] { _focusFirstControlOf(page); }, Qt::QueuedConnection);
    }
}
