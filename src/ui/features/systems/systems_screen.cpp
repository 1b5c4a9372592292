/*
 * Shows the stored systems as a scrolling column of cards and writes switch flips back to the
 * store. The subscription hands a list to _showList or a failure to _showMessage; both go through
 * _placeCards, which matches the existing cards to the delivery. A flip runs from the card through
 * _setHidden to the store, and the card follows when a later delivery brings the new value.
 * Reachability is read from the service after each placement and whenever the service signals a
 * change.
 */
#include "ui/features/systems/systems_screen.h"

#include "foundation/errors/app_error.h"
#include "foundation/log/log_service.h"
#include "workflow/reachability_service.h"
#include "ui/widgets/info_bar.h"
#include "ui/widgets/page_body.h"
#include "ui/widgets/page_header.h"
#include "ui/widgets/theme.h"
#include "store/database/daos/system_dao.h"
#include "ui/features/systems/system_card.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

QString SystemsScreen::registrationUnwrittenText()
{
    return QStringLiteral("Velmora ist nicht in C:\\Windows\\vdds_mmi.ini eingetragen (keine Schreibrechte). "
                          "Einmal als Administrator starten oder neu installieren.");
}

SystemsScreen::SystemsScreen(SystemDao &systems, const ReachabilityService &reachability, bool registrationUnwritten,
                             QWidget *parent)
    : QWidget(parent)
    , m_systems(systems)
    , m_reachability(reachability)
{
    const Theme theme;
    setAccessibleName(QStringLiteral("Systeme"));

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme.spacingSmall);
    // The stretch stays behind the cards, which are inserted by row in front of it, so a short
    // list sits at the top.
    m_column->addStretch();
    scroll->setWidget(content);
    m_body = new PageBody(scroll, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    layout->setSpacing(theme.spacingLarge);
    layout->addWidget(new PageHeader(QStringLiteral("Systeme"), this));
    if (registrationUnwritten) {
        // Lasts as long as the page: the registry is written at start-up only.
        layout->addWidget(new InfoBar(Theme::Severity::Warning, QStringLiteral("VDDS-Registrierung fehlt"),
                                      registrationUnwrittenText(), false, this));
    }
    layout->addWidget(m_body, 1);

    // Subscribed once the body and the column exist, since the callbacks write to both.
    m_subscription = m_systems.watchAll(
        this, [this](QList<System> list) { _showList(list); },
        [this](std::exception_ptr failure) { _showMessage(QStringLiteral("Fehler: ") + describeException(failure)); });
    // A change signalled before the first list finds no cards and does nothing; _placeCards reads
    // the states itself later.
    connect(&m_reachability, &ReachabilityService::changed, this, &SystemsScreen::_showReachability);
}

QList<SystemCard *> SystemsScreen::cards() const
{
    return m_cards;
}

QString SystemsScreen::message() const
{
    return m_body->message();
}

bool SystemsScreen::isLoading() const
{
    return m_body->isLoading();
}

void SystemsScreen::_showMessage(const QString &text)
{
    // With an empty list every card counts as left over and is removed, so none stays behind the
    // message and a later list starts with new cards.
    _placeCards({});
    m_body->showMessage(text);
}

void SystemsScreen::_showList(const QList<System> &systems)
{
    if (systems.isEmpty()) {
        _showMessage(QStringLiteral("Keine Systeme konfiguriert."));
        return;
    }
    _placeCards(systems);
    m_body->showContent();
}

void SystemsScreen::_placeCards(const QList<System> &systems)
{
    // Every delivery updates the cards in place by key, so a switch being pressed, the
    // keyboard focus and the scroll position survive it.
    QList<SystemCard *> previous = m_cards;
    QList<SystemCard *> shown;
    for (const System &system : systems) {
        const auto same = std::find_if(previous.begin(), previous.end(),
                                       [&system](const SystemCard *card) { return card->systemKey() == system.pkUuid; });
        SystemCard *card = nullptr;
        if (same != previous.end()) {
            card = *same;
            // A matched card leaves the list, so it cannot be matched twice, and what remains at
            // the end are the cards of systems no longer delivered.
            previous.erase(same);
            card->showSystem(system);
        } else {
            card = new SystemCard(system, m_column->parentWidget());
            connect(card, &SystemCard::hiddenRequested, this,
                    [this](const QString &key, bool hidden) { _setHidden(&m_systems, key, hidden); });
            card->setVisible(true);
        }
        shown.append(card);
    }
    // Deleted later: a delivery may arrive while an event of a card that goes is handled.
    for (SystemCard *gone : previous) {
        // Deletion waits for the event loop, so the card gives up its row now; otherwise it would
        // shift the indexes compared below.
        m_column->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // Rows are settled from the top, and only a card out of place is moved. With A, B, C in the
    // layout and C, A, B delivered, C moves to row 0, after which A and B already stand at 1 and
    // 2. A new card has index -1 and is inserted the same way.
    for (int row = 0; row < shown.size(); ++row) {
        if (m_column->indexOf(shown.at(row)) != row) {
            m_column->removeWidget(shown.at(row));
            m_column->insertWidget(row, shown.at(row));
        }
    }
    m_cards = shown;
    // New cards start without a state and get theirs here, not only at the next change signal.
    _showReachability();
}

void SystemsScreen::_showReachability()
{
    for (SystemCard *card : std::as_const(m_cards))
        card->showReachability(m_reachability.state(card->systemKey()));
}

// The key is taken by value so that the coroutine keeps its own copy across the suspension, when
// the signal's argument may be gone. The store is a plain pointer and must outlive the write.
QCoro::Task<> SystemsScreen::_setHidden(SystemDao *systems, QString systemKey, bool hidden)
{
    // Touches no screen: the page may be gone when the store answers. A failed write leaves
    // the stored value, which the switch shows.
    try {
        // The calling lambda drops the returned task, so a failure would reach nobody there; it is
        // caught and logged here.
        co_await systems->setHidden(systemKey, hidden);
    } catch (...) {
        LogService::w(QStringLiteral("SystemsScreen: cannot change the hidden flag of %1").arg(systemKey),
                      describeException(std::current_exception()));
    }
}
