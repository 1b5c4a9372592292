#pragma once

#include "domain/entities/system.h"
#include "store/database/watch_subscription.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class PageBody;
class QVBoxLayout;
class ReachabilityService;
class SystemCard;
class SystemDao;

/// "Systeme": every imaging system the store knows, hidden ones included, each with a
/// switch that shows or hides it (on the dashboard, the status page and the REST API).
/// Each card tells whether its system can be reached. Watches the systems table while the
/// page lives.
class SystemsScreen : public QWidget
{
    Q_OBJECT

public:
    /// The text of the bar shown when the start-up could not register the program in the
    /// VDDS-media registry.
    static QString registrationUnwrittenText();

    /// `reachability` must outlive the screen. `registrationUnwritten`: the start-up found the
    /// program missing from the VDDS-media registry and could not write it there; a bar says
    /// so above the list.
    SystemsScreen(SystemDao &systems, const ReachabilityService &reachability, bool registrationUnwritten = false,
                  QWidget *parent = nullptr);

    QList<SystemCard *> cards() const;
    /// The text shown in place of the list ("Keine Systeme konfiguriert.", "Fehler: …"),
    /// empty while the list or the progress ring shows.
    QString message() const;
    bool isLoading() const;

private:
    void _showList(const QList<System> &systems);
    void _showMessage(const QString &text);
    void _placeCards(const QList<System> &systems);
    void _showReachability();
    static QCoro::Task<> _setHidden(SystemDao *systems, QString systemKey, bool hidden);

    SystemDao &m_systems;
    const ReachabilityService &m_reachability;
    PageBody *m_body;
    QVBoxLayout *m_column;
    QList<SystemCard *> m_cards; // in the order shown
    WatchSubscription m_subscription;
};
