/*
 * Shows order cards as list rows, turns taps, Space and the menu keys into signals, and animates
 * the pulsing step dots while they can be seen. Painting and card geometry belong to the delegate;
 * the view asks it for a card's layout whenever it needs the area of a menu button or dot.
 * Scrolling, resizing, model changes, showing and window state changes lead to _updatePulse(),
 * which decides from the rows in view whether the pulse runs. Each tick then repaints the dot
 * areas, and a tick that finds none has that decision made again.
 */
#include "ui/features/orders/order_list_view.h"

#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_delegate.h"
#include "ui/features/orders/order_card_layout.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/step_pulse.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/theme.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QMouseEvent>
#include <QScrollBar>

OrderListView::OrderListView(PatientsListModel *model, std::chrono::milliseconds pulsePeriod, BlockingIo io,
                             QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_pulse(new StepPulse(pulsePeriod, StepPulse::DefaultFrameInterval, this))
    , m_delegate(new OrderCardDelegate(m_pulse, std::move(io), this))
    , m_background(Theme().window)
{
    // Connects the view's own handlers to the model's signals before the connections below, so on
    // a change the view has reacted to the new rows by the time _updatePulse() measures them.
    setModel(model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves arrive only while a button is held, and the menu button's
    // hover shade could not follow the pointer.
    setMouseTracking(true);
    setUniformItemSizes(false);
    // An opaque viewport that fills its own background: a pulse frame then repaints only
    // the view, not the page, the shell and their stylesheet backgrounds beneath it. A
    // palette set here would not do: the application's stylesheet replaces it when it
    // polishes the viewport.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Aufträge"));
    // The delegate rings the current card; a ring around the whole list would say less.
    KeyboardFocus::setDrawsOwnRing(this);

    connect(m_delegate, &OrderCardDelegate::tapped, this, &OrderListView::tapped);
    connect(m_delegate, &OrderCardDelegate::menuRequested, this, &OrderListView::menuRequested);
    connect(m_delegate, &OrderCardDelegate::portraitDecoded, this, &OrderListView::_repaintOrder);
    // Catches dots that left the view without one of the signals below, for instance after a
    // switch to compact cards.
    connect(m_pulse, &StepPulse::ticked, this, [this] {
        if (!_repaintPulses())
            _updatePulse();
    });
    const auto update = [this] { _updatePulse(); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, update);
    connect(model, &QAbstractItemModel::dataChanged, this, update);
    connect(model, &QAbstractItemModel::rowsInserted, this, update);
    connect(model, &QAbstractItemModel::rowsRemoved, this, update);
    connect(model, &QAbstractItemModel::rowsMoved, this, update);
    connect(model, &QAbstractItemModel::modelReset, this, update);
}

bool OrderListView::isPulsing() const
{
    return m_pulse->isRunning();
}

// Takes a key, not a row, because rows can shift while a portrait is being decoded. An order that
// is no longer displayed is ignored.
void OrderListView::_repaintOrder(const QString &key)
{
    const QList<Patient> &orders = m_model->displayed();
    for (int row = 0; row < orders.size(); ++row) {
        if (orders.at(row).pkUuid == key) {
            viewport()->update(visualRect(m_model->index(row)));
            return;
        }
    }
}

// The point follows the card's current scroll position, so a caller that needs it on screen
// scrolls the row into view first, as keyPressEvent() does.
QPoint OrderListView::menuPosition(int row) const
{
    return viewport()->mapToGlobal(_menuButtonOf(m_model->index(row)).bottomRight());
}

void OrderListView::setCompact(bool compact)
{
    if (compact == m_delegate->isCompact())
        return;
    m_delegate->setCompact(compact);
    // The row heights the list view holds belong to the other card form, so the rows must be
    // measured again.
    scheduleDelayedItemsLayout();
}

void OrderListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const bool menuKey = event->key() == Qt::Key_Menu
                         || (event->key() == Qt::Key_F10 && event->modifiers().testFlag(Qt::ShiftModifier));
    if (current.isValid() && event->key() == Qt::Key_Space) {
        Q_EMIT tapped(current.row(), event->modifiers());
        event->accept();
        return;
    }
    if (current.isValid() && menuKey) {
        // The current row may be scrolled out of view; menuPosition() would then give a point
        // outside the list.
        scrollTo(current);
        Q_EMIT menuRequested(current.row(), menuPosition(current.row()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void OrderListView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // Minimising the window hides nothing in Qt's sense; its state changes are watched.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        // The view may have been moved into another window since it was last shown, so the filter
        // moves along with it.
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    _updatePulse();
}

void OrderListView::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    m_pulse->setRunning(false);
}

bool OrderListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        _updatePulse();
    // The window's event is only observed here and still reaches the window unless the base class
    // holds it back.
    return QListView::eventFilter(watched, event);
}

bool OrderListView::viewportEvent(QEvent *event)
{
    const bool handled = QListView::viewportEvent(event);
    if (event->type() == QEvent::MouseMove)
        _trackMenuHover(static_cast<QMouseEvent *>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
        _trackMenuHover(std::nullopt);
    if (event->type() == QEvent::Resize) {
        // A card's height follows how its meta line wraps at this width; a list view lays
        // its rows out again only when their height direction changes.
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            scheduleDelayedItemsLayout();
        // A change of height alone also changes which rows are in view, so this runs for every
        // resize.
        _updatePulse();
    }
    return handled;
}

// The rectangle is in viewport coordinates. An invalid index gives a null rectangle, which
// contains no point; _trackMenuHover() relies on this when the pointer is over no card.
QRect OrderListView::_menuButtonOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return m_delegate->cardLayout(visualRect(index), font(), OrderCard::of(index)).menuButton;
}

void OrderListView::_trackMenuHover(const std::optional<QPoint> &position)
{
    // Persistent, because the delegate keeps it between mouse moves and it must stay on its order
    // when rows are inserted, removed or moved.
    QPersistentModelIndex hovered;
    if (position) {
        const QModelIndex under = indexAt(*position);
        if (_menuButtonOf(under).contains(*position))
            hovered = under;
    }
    const QPersistentModelIndex before = m_delegate->hoveredMenu();
    if (hovered == before)
        return;
    m_delegate->setHoveredMenu(hovered);
    // One button loses its shade and the other gains it. Either index is invalid when the pointer
    // comes from or goes to a place without a button.
    for (const QModelIndex &index : {QModelIndex(before), QModelIndex(hovered)}) {
        if (index.isValid())
            viewport()->update(_menuButtonOf(index));
    }
}

void OrderListView::paintEvent(QPaintEvent *event)
{
    // The temporary painter ends with this statement. It must, because the base class opens its
    // own painter on the viewport, and a widget takes only one at a time.
    QPainter(viewport()).fillRect(event->rect(), m_background);
    m_delegate->setDirtyRegion(event->region());
    QListView::paintEvent(event);
    m_delegate->setDirtyRegion({});
}

// Calls visit with the dot area of each pulsing card in view, top to bottom. It relies on rows
// lying below one another in row order: in a viewport 600 pixels high, a card whose top is at 600
// ends the walk, while one whose bottom is at -1 is skipped.
template <typename Visit>
void OrderListView::_forEachVisiblePulse(Visit visit) const
{
    const int height = viewport()->height();
    // When no card lies under the top left pixel the walk starts at row 0, and the check of the
    // bottom edge passes over the rows above the viewport.
    const QModelIndex first = indexAt(QPoint(0, 0));
    for (int row = first.isValid() ? first.row() : 0; row < m_model->rowCount(); ++row) {
        const QRect rect = visualRect(m_model->index(row));
        if (rect.top() >= height)
            break;
        if (rect.bottom() < 0)
            continue;
        const OrderCard card = OrderCard::of(m_model->index(row));
        const int step = card.pulsingStep();
        if (step >= 0)
            visit(m_delegate->cardLayout(rect, font(), card).pulseArea(step));
    }
}

void OrderListView::_updatePulse()
{
    bool any = false;
    if (isVisible() && !window()->isMinimized())
        _forEachVisiblePulse([&any](const QRect &) { any = true; });
    m_pulse->setRunning(any);
}

bool OrderListView::_repaintPulses()
{
    bool any = false;
    _forEachVisiblePulse([this, &any](const QRect &area) {
        // update() only queues the area, so the dots of one tick are painted together.
        viewport()->update(area);
        any = true;
    });
    return any && isVisible() && !window()->isMinimized();
}
