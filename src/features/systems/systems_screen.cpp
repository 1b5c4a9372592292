/*
 * Keeps a column of system cards in step with the store. The constructor puts up a progress ring
 * and subscribes; from then on each delivery goes to _showList and a failure to _showMessage. The
 * body holds one of ring, message or list at a time, and which of their pointers is non-null tells
 * the other methods what is on screen, so a change between them goes through _clearBody. A switch
 * on a card only starts a write through _setHidden, which does not touch the cards.
 */
#include "features/systems/systems_screen.h"

#include "core/errors/app_error.h"
#include "core/log/log_service.h"
#include "core/widgets/progress_ring.h"
#include "core/widgets/theme.h"
#include "data/database/daos/system_dao.h"
#include "features/systems/system_card.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

SystemsScreen::SystemsScreen(SystemDao &systems, QWidget *parent)
    : QWidget(parent)
    , m_systems(systems)
    , m_body(new QVBoxLayout)
{
    const Theme theme;
    setAccessibleName(QStringLiteral("Systeme"));
    auto *title = new QLabel(QStringLiteral("Systeme"), this);
    QFont header = title->font();
    header.setPixelSize(18);
    header.setWeight(QFont::DemiBold);
    title->setFont(header);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge, theme.spacingXLarge);
    layout->setSpacing(theme.spacingLarge);
    layout->addWidget(title);
    layout->addLayout(m_body, 1);

    m_ring = new ProgressRing(32, 3, this);
    m_body->addWidget(m_ring, 1, Qt::AlignCenter);

    // Subscribed last, so that the ring and the body layout already exist whenever the first
    // delivery arrives.
    m_subscription = m_systems.watchAll(
        this, [this](QList<System> list) { _showList(list); },
        [this](std::exception_ptr failure) { _showMessage(QStringLiteral("Fehler: ") + describeException(failure)); });
}

QList<SystemCard *> SystemsScreen::cards() const
{
    return m_cards;
}

QString SystemsScreen::message() const
{
    return m_message ? m_message->text() : QString();
}

bool SystemsScreen::isLoading() const
{
    // _clearBody nulls the ring and nothing creates it again, so this turns false with the first
    // list or message and stays false.
    return m_ring != nullptr;
}

void SystemsScreen::_clearBody()
{
    // Deleted later: a delivery may arrive while an event of the old content is handled.
    const auto drop = [this](auto *&part) {
        // `part` refers to the member itself, so nulling it below is what later null checks in
        // message(), isLoading() and _showList see.
        if (!part)
            return;
        m_body->removeWidget(part);
        // Until the event loop deletes it, the part is still a child of the screen and would be
        // painted over the new content.
        part->hide();
        part->deleteLater();
        part = nullptr;
    };
    drop(m_ring);
    drop(m_message);
    drop(m_list);
    // The column and the cards belong to the content of the scroll area and are deleted with it,
    // so they are only forgotten here.
    m_column = nullptr;
    m_cards.clear();
}

void SystemsScreen::_showMessage(const QString &text)
{
    _clearBody();
    m_message = new QLabel(text, this);
    // A message can carry the text of a failure, in which QLabel would otherwise interpret
    // anything that looks like markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_body->addWidget(m_message, 1);
}

void SystemsScreen::_showList(const QList<System> &systems)
{
    if (systems.isEmpty()) {
        _showMessage(QStringLiteral("Keine Systeme konfiguriert."));
        return;
    }
    // An existing list is kept; only the step from the ring or a message to a list builds a new
    // one.
    if (!m_list)
        _buildList();
    // Every delivery updates the cards in place by key, so a switch being pressed, the
    // keyboard focus and the scroll position survive it.
    QList<SystemCard *> previous = m_cards;
    QList<SystemCard *> shown;
    for (const System &system : systems) {
        // Cards A, B, C and a delivery of C, A, D: C and A are reused and taken out of `previous`,
        // D gets a new card, and B, the one left over, is removed below.
        const auto same = std::find_if(previous.begin(), previous.end(),
                                       [&system](const SystemCard *card) { return card->systemKey() == system.pkUuid; });
        SystemCard *card = nullptr;
        if (same != previous.end()) {
            card = *same;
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
    for (SystemCard *gone : previous) {
        m_column->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // Only cards out of place are moved. With A, C in the column and C, A, D wanted, C moves to
    // row 0, A is then already at row 1, and D, not in the layout yet, is inserted at row 2.
    for (int row = 0; row < shown.size(); ++row) {
        if (m_column->indexOf(shown.at(row)) != row) {
            m_column->removeWidget(shown.at(row));
            m_column->insertWidget(row, shown.at(row));
        }
    }
    m_cards = shown;
}

void SystemsScreen::_buildList()
{
    _clearBody();
    const Theme theme;
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(theme.spacingSmall);
    // Cards are inserted by row in front of this stretch, so it remains the last item and keeps
    // them at the top.
    m_column->addStretch();
    scroll->setWidget(content);
    m_list = scroll;
    m_body->addWidget(m_list, 1);
}

// The key is taken by value: the coroutine keeps its own copy, while the reference the signal
// handed over may be gone once the write suspends. `systems` must outlive the write.
QCoro::Task<> SystemsScreen::_setHidden(SystemDao *systems, QString systemKey, bool hidden)
{
    // Touches no screen: the page may be gone when the store answers. A failed write leaves
    // the stored value, which the switch shows.
    try {
        co_await systems->setHidden(systemKey, hidden);
    } catch (...) {
        LogService::w(QStringLiteral("SystemsScreen: cannot change the hidden flag of %1").arg(systemKey),
                      describeException(std::current_exception()));
    }
}
