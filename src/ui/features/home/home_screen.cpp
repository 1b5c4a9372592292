/*
 * Builds the dashboard page and keeps it in step with the watched orders, systems and reachability
 * states. A delivery from either watch replaces its member list and goes through _changed, which
 * redraws at once or arms one delayed redraw. _redraw derives a fresh m_summary from the lists and
 * passes it to the banner, the key figures and the three cards. The repeating clock timer
 * refreshes just the banner from that stored summary until the date changes. The constructor draws
 * once before subscribing, so the page is complete while both lists are still empty.
 */
#include "ui/features/home/home_screen.h"

#include "workflow/reachability_service.h"
#include "ui/widgets/theme.h"
#include "store/database/daos/patient_dao.h"
#include "store/database/daos/system_dao.h"
#include "ui/features/home/home_hero.h"
#include "ui/features/home/home_rows.h"
#include "ui/features/home/home_summary.h"
#include "ui/features/home/kpi_strip.h"
#include "ui/features/home/section_card.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

HomeScreen::HomeScreen(PatientDao &orders, SystemDao &systems, const ReachabilityService &reachability, Clock now,
                       std::chrono::milliseconds clockInterval, std::chrono::milliseconds redrawInterval,
                       QWidget *parent)
    : QWidget(parent)
    , m_reachability(reachability)
    , m_now(std::move(now))
    , m_hero(new HomeHero(this))
    , m_keyFigures(new KpiStrip)
    , m_ordersCard(new SectionCard(QStringLiteral("Aktive Aufträge"), true))
    , m_systemsCard(new SectionCard(QStringLiteral("Systeme"), true))
    , m_errorsCard(new SectionCard(QStringLiteral("Fehler"), false))
    , m_redrawInterval(redrawInterval)
{
    const Theme theme;
    setAccessibleName(QStringLiteral("Übersicht"));
    m_errorsCard->setTitleColor(theme.danger);
    connect(m_ordersCard, &SectionCard::tapped, this, &HomeScreen::ordersRequested);
    connect(m_systemsCard, &SectionCard::tapped, this, &HomeScreen::systemsRequested);

    auto *content = new QWidget;
    auto *right = new QVBoxLayout;
    right->setSpacing(theme.spacingLarge);
    right->addWidget(m_systemsCard);
    right->addWidget(m_errorsCard);
    right->addStretch();
    auto *cards = new QHBoxLayout;
    cards->setSpacing(theme.spacingLarge);
    cards->addWidget(m_ordersCard, 2, Qt::AlignTop);
    cards->addLayout(right, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(theme.spacingXLarge, 0, theme.spacingXLarge, theme.spacingXLarge);
    column->setSpacing(theme.spacingLarge);
    column->addWidget(m_keyFigures);
    column->addLayout(cards);
    column->addStretch();
    // These four were created without a parent; content becomes their owner here, and the scroll
    // area in turn owns content.
    for (QWidget *part : {static_cast<QWidget *>(m_keyFigures), static_cast<QWidget *>(m_ordersCard),
                          static_cast<QWidget *>(m_systemsCard), static_cast<QWidget *>(m_errorsCard)})
        part->setParent(content);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The scroll bar runs along the page's edge; while it shows, the cards give up its width
    // on their right margin, so they stay aligned with the banner.
    QScrollBar *bar = scroll->verticalScrollBar();
    // A maximum above 0 means the content is taller than the viewport. With, say, a margin of 24
    // and a bar 10 wide the right margin becomes 14; a bar wider than the margin gives 0, not a
    // negative value. Having column as the context object ends the connection when the layout is
    // destroyed.
    connect(bar, &QScrollBar::rangeChanged, column, [column, bar, margin = theme.spacingXLarge](int, int maximum) {
        const QMargins margins = column->contentsMargins();
        column->setContentsMargins(margins.left(), margins.top(), maximum > 0 ? std::max(0, margin - bar->sizeHint().width()) : margin,
                                   margins.bottom());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, theme.spacingXLarge, 0, 0);
    layout->setSpacing(theme.spacingLarge);
    auto *banner = new QHBoxLayout;
    banner->setContentsMargins(theme.spacingXLarge, 0, theme.spacingXLarge, 0);
    banner->addWidget(m_hero);
    layout->addLayout(banner);
    layout->addWidget(scroll, 1);

    // Loading and failed streams show as empty lists.
    _redraw();
    // The callback keeps a reference to the member list, not a copy, so a delivery replaces that
    // list whole before _changed runs.
    const auto deliverTo = [this](auto &list) {
        return [this, &list](auto delivered) {
            list = std::move(delivered);
            _changed();
        };
    };
    // Clearing the list keeps rows from before the failure off the page; the exception itself is
    // dropped.
    const auto emptyOnFailure = [this](auto &list) {
        return [this, &list](std::exception_ptr) {
            list.clear();
            _changed();
        };
    };
    // The redraw above has started m_sinceRedraw, so a first delivery within the redraw interval
    // waits for m_pendingRedraw instead of being drawn at once.
    m_orderSubscription = orders.watchAll(this, deliverTo(m_orders), emptyOnFailure(m_orders));
    m_systemSubscription = systems.watchAll(this, deliverTo(m_systems), emptyOnFailure(m_systems));
    connect(&m_reachability, &ReachabilityService::changed, this, &HomeScreen::_changed);
    m_clock.setInterval(clockInterval);
    connect(&m_clock, &QTimer::timeout, this, &HomeScreen::_tick);
    m_clock.start();
    m_pendingRedraw.setSingleShot(true);
    connect(&m_pendingRedraw, &QTimer::timeout, this, &HomeScreen::_redraw);
}

void HomeScreen::_changed()
{
    // A burst of order changes (a run over many orders, a PVS posting a batch) is drawn once
    // per interval: the first change at once, the rest together when the interval is over.
    if (m_pendingRedraw.isActive())
        return;
    // With an interval of 250 ms, a change 100 ms after the last redraw arms the timer for the
    // remaining 150 ms, while one after 300 ms is drawn immediately.
    const auto sinceRedraw = std::chrono::milliseconds(m_sinceRedraw.isValid() ? m_sinceRedraw.elapsed() : 0);
    if (!m_sinceRedraw.isValid() || sinceRedraw >= m_redrawInterval)
        _redraw();
    else
        m_pendingRedraw.start(m_redrawInterval - sinceRedraw);
}

void HomeScreen::_tick()
{
    const QDateTime now = m_now();
    // The figures count the day's orders: a new day draws everything anew.
    if (now.date() != m_drawnDate) {
        _redraw();
        return;
    }
    m_hero->setContent(now, m_summary);
}

void HomeScreen::_redraw()
{
    // A redraw from another path, such as the day change, already shows what a waiting one would
    // have drawn, so that one is cancelled.
    m_pendingRedraw.stop();
    m_sinceRedraw.start();
    ++m_redraws;
    const QDateTime now = m_now();
    m_drawnDate = now.date();
    // Built anew with unreachableSystems at 0, so the loop below does not add to the count of an
    // earlier redraw.
    m_summary = HomeSummary::of(m_orders, m_systems, now);
    for (const System &system : std::as_const(m_summary.visibleSystems)) {
        // A system without a state is not counted; it takes a state that says unreachable.
        const std::optional<Reachability> state = m_reachability.state(system.pkUuid);
        if (state && !state->reachable)
            ++m_summary.unreachableSystems;
    }
    const HomeSummary &summary = m_summary;
    m_hero->setContent(now, summary);
    m_keyFigures->setSummary(summary);

    // The count covers the full list while the rows are capped: 37 active orders show 37 above ten
    // rows.
    m_ordersCard->setCount(static_cast<int>(summary.activeOrders.size()));
    QList<QWidget *> orderRows;
    for (const Patient &order : summary.activeOrders.first(std::min<qsizetype>(ActiveOrderRows, summary.activeOrders.size())))
        orderRows.append(HomeRows::order(order, m_ordersCard));
    m_ordersCard->setRows(orderRows, QStringLiteral("Keine aktiven Aufträge."));

    m_systemsCard->setCount(static_cast<int>(summary.visibleSystems.size()));
    QList<QWidget *> systemRows;
    for (const System &system : summary.visibleSystems)
        systemRows.append(HomeRows::system(system, m_reachability.state(system.pkUuid), m_systemsCard));
    m_systemsCard->setRows(systemRows, QStringLiteral("Kein System konfiguriert."));

    m_errorsCard->setCount(static_cast<int>(summary.errorOrders.size()));
    QList<QWidget *> errorRows;
    for (const Patient &order : summary.errorOrders.first(std::min<qsizetype>(ErrorRows, summary.errorOrders.size())))
        errorRows.append(HomeRows::error(order, m_errorsCard));
    // No empty text is needed, since the card is hidden when it has no rows.
    m_errorsCard->setRows(errorRows);
    m_errorsCard->setVisible(!summary.errorOrders.isEmpty());
}
