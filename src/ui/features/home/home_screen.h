#pragma once

#include "domain/entities/patient.h"
#include "domain/entities/system.h"
#include "store/database/watch_subscription.h"
#include "ui/features/home/home_summary.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class HomeHero;
class KpiStrip;
class PatientDao;
class ReachabilityService;
class SectionCard;
class SystemDao;

/// "Übersicht": the state of the day at a glance. Reads the visible orders and every
/// system while shown and redraws on their changes, at most once per redraw interval however
/// many arrive; the clock tick redraws the hero only (and everything when the day changes).
/// Its two list cards lead to the orders and systems pages; the systems card and the banner's
/// dot tell whether the systems can be reached.
class HomeScreen : public QWidget
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds ClockInterval{30'000};
    static constexpr std::chrono::milliseconds RedrawInterval{250};
    static constexpr int ActiveOrderRows = 10;
    static constexpr int ErrorRows = 4;

    /// `reachability` must outlive the screen.
    HomeScreen(PatientDao &orders, SystemDao &systems, const ReachabilityService &reachability,
               Clock now = &QDateTime::currentDateTime,
               std::chrono::milliseconds clockInterval = ClockInterval,
               std::chrono::milliseconds redrawInterval = RedrawInterval, QWidget *parent = nullptr);

    HomeHero *hero() const { return m_hero; }
    KpiStrip *keyFigures() const { return m_keyFigures; }
    SectionCard *ordersCard() const { return m_ordersCard; }
    SectionCard *systemsCard() const { return m_systemsCard; }
    SectionCard *errorsCard() const { return m_errorsCard; }
    /// How often the whole page has been drawn.
    int redrawCount() const { return m_redraws; }

Q_SIGNALS:
    /// The "Aktive Aufträge" card was tapped.
    void ordersRequested();
    /// The "Systeme" card was tapped.
    void systemsRequested();

private:
    void _changed();
    void _redraw();
    void _tick();

    const ReachabilityService &m_reachability;
    Clock m_now;
    QList<Patient> m_orders;
    QList<System> m_systems;
    HomeHero *m_hero;
    KpiStrip *m_keyFigures;
    SectionCard *m_ordersCard;
    SectionCard *m_systemsCard;
    SectionCard *m_errorsCard;
    QTimer m_clock;
    std::chrono::milliseconds m_redrawInterval;
    QTimer m_pendingRedraw;
    QElapsedTimer m_sinceRedraw;
    HomeSummary m_summary;
    QDate m_drawnDate;
    int m_redraws = 0;
    WatchSubscription m_orderSubscription;
    WatchSubscription m_systemSubscription;
};
