#include "ui/features/orders/order_card_delegate.h"

#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/features/orders/meta_row_layout.h"
#include "ui/features/orders/order_card_layout.h"
#include "ui/features/orders/order_card_text.h"
#include "ui/features/orders/patients_list_model.h"
#include "ui/features/orders/staff_error_text.h"
#include "ui/features/orders/step_pulse.h"
#include "ui/features/orders/workflow_steps.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

constexpr int PortraitRadius = 6;
constexpr int CardRadius = 6;
constexpr int MetaSpacing = 12;
constexpr int DecodedPortraitSide = 2 * OrderCardLayout::PortraitSize; // sharp up to 200 %

bool hasError(const Patient &order)
{
    return order.errortext && !order.errortext->isEmpty();
}

QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

/// Every text of a card stays on its line, whatever line breaks it holds.
constexpr int LineFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

QFont captionFont(const QFont &base)
{
    return sized(base, Theme().fontCaption);
}

/// The emphasised part of a meta item.
QFont valueFont(const QFont &base)
{
    return sized(base, Theme().fontCaption, QFont::DemiBold);
}

QFont titleFont(const QFont &base)
{
    return sized(base, Theme().fontBody, QFont::DemiBold);
}

/// The stored error text under its sentence.
QFont errorDetailFont(const QFont &base)
{
    return sized(base, Theme().fontErrorDetail);
}

/// The "Abgeholt" mark, in the caption's size.
QFont markFont(const QFont &base)
{
    return sized(base, Theme().fontCaption, QFont::DemiBold);
}

constexpr int MarkPadding = 8;
constexpr int MarkHeight = 20;

/// Where an acknowledged card shows its mark: at the end of the title line, before the badge.
QRect markArea(const OrderCardLayout &layout, const QFont &base)
{
    const int width = QFontMetrics(markFont(base)).horizontalAdvance(OrderCardText::acknowledgedMark())
                      + 2 * MarkPadding;
    const QRect &title = layout.title;
    return QRect(title.right() + 1 - width, title.top() + (title.height() - MarkHeight) / 2, width, MarkHeight);
}

/// The part of the title line the name and numbers may take: all of it, or what the mark
/// of an acknowledged card leaves.
QRect titleArea(const OrderCardLayout &layout, const Patient &order, const QFont &base)
{
    if (!OrderCardText::isAcknowledged(order))
        return layout.title;
    QRect area = layout.title;
    area.setRight(markArea(layout, base).left() - OrderCardLayout::Padding / 2 - 1);
    return area;
}

/// The meta line of a compact card: its items on one line.
QString compactMeta(const QStringList &items)
{
    return items.join(QStringLiteral("  ·  "));
}

/// Whether `text`, on one line in `font`, is wider than `room`.
bool isCut(const QFont &font, const QString &text, int room)
{
    return QFontMetrics(font).horizontalAdvance(OrderCardText::oneLine(text)) > room;
}

/// Draws `text` on one line, left-aligned and vertically centred from `x`, cut with an
/// ellipsis at `right`; returns where the next text starts.
int drawRun(QPainter &painter, const QString &text, int x, int right, const QRect &line)
{
    const QFontMetrics metrics(painter.font());
    const int room = right - x;
    if (room <= 0 || text.isEmpty())
        return x;
    const QString shown = metrics.elidedText(OrderCardText::oneLine(text), Qt::ElideRight, room);
    painter.drawText(QRect(x, line.top(), room, line.height()), LineFlags, shown);
    return x + metrics.horizontalAdvance(shown);
}

} // namespace

OrderCardDelegate::OrderCardDelegate(const StepPulse *pulse, BlockingIo io, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_pulse(pulse)
    , m_portraits(new PortraitCache(DecodedPortraitSide, std::move(io), this))
    , m_rings(m_theme.accent, OrderCardLayout::DotSize, OrderCardLayout::PulseExtent)
{
    connect(m_portraits, &PortraitCache::decoded, this, &OrderCardDelegate::portraitDecoded);
    for (size_t i = 0; i < m_stepTitles.size(); ++i) {
        QStaticText &title = m_stepTitles.at(i);
        title.setText(WorkflowSteps::steps().at(i % WorkflowSteps::Count).title);
        title.setTextFormat(Qt::PlainText);
        title.setPerformanceHint(QStaticText::AggressiveCaching);
    }
}

MetaRowLayout OrderCardDelegate::metaRowOf(const Patient &order, const QString &systemName, bool systemReachable,
                                           const QRect &rect, const QFont &base)
{
    return MetaRowLayout(OrderCardText::metaItems(order, systemName, systemReachable), captionFont(base),
                         valueFont(base), OrderCardLayout::mainWidth(rect), OrderCardLayout::MetaHeight, MetaSpacing);
}

MetaRowLayout OrderCardDelegate::_metaRow(const Patient &order, const QString &systemName, bool systemReachable,
                                          const QRect &rect, const QFont &base) const
{
    return m_metaRows.layout(order.pkUuid, OrderCardText::metaItems(order, systemName, systemReachable),
                             captionFont(base), valueFont(base), OrderCardLayout::mainWidth(rect),
                             OrderCardLayout::MetaHeight, MetaSpacing);
}

int OrderCardDelegate::_metaLines(const Patient &order, const QString &systemName, bool systemReachable,
                                  const QRect &rect, const QFont &base) const
{
    return m_metaRows.lineCount(order.pkUuid, OrderCardText::metaItems(order, systemName, systemReachable),
                                captionFont(base), valueFont(base), OrderCardLayout::mainWidth(rect),
                                OrderCardLayout::MetaHeight, MetaSpacing);
}

OrderCardLayout OrderCardDelegate::cardLayout(const Patient &order, const QString &systemName, bool systemReachable,
                                              const QRect &rect, const QFont &base) const
{
    if (m_compact)
        return OrderCardLayout::compact(rect, hasError(order));
    return OrderCardLayout(rect, hasError(order), _metaLines(order, systemName, systemReachable, rect, base));
}

void OrderCardDelegate::retainOrders(const QSet<QString> &keys)
{
    m_portraits->retain(keys);
    m_metaRows.retain(keys);
}

OrderCardLayout OrderCardDelegate::layoutOf(const Patient &order, const QString &systemName, bool systemReachable,
                                            const QRect &rect, const QFont &base)
{
    return OrderCardLayout(rect, hasError(order),
                           metaRowOf(order, systemName, systemReachable, rect, base).lineCount());
}

int OrderCardDelegate::pulsingStep(const Patient &order, bool systemReachable)
{
    const int current = WorkflowSteps::currentIndex(tryFromSqlValue(order.state));
    return systemReachable && WorkflowSteps::pulses(current, hasError(order)) ? current : -1;
}

QSize OrderCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const PatientsListModel *>(index.model());
    // A list row is as wide as the view's viewport; the option's rectangle may not be set yet.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (m_compact)
        return {width, OrderCardLayout::compactRowHeight()};
    if (!model || index.row() >= model->rowCount())
        return {width, OrderCardLayout::rowHeight(false)};
    const Patient &order = model->order(index.row());
    // Before the view has a width nothing fits; the row then keeps a single meta line.
    int metaLines = 1;
    if (width > 0) {
        const QRect row(0, 0, width, OrderCardLayout::rowHeight(false));
        metaLines = _metaLines(order, model->systemName(order.bvs), model->isSystemReachable(order.bvs), row,
                               option.font);
    }
    return {width, OrderCardLayout::rowHeight(hasError(order), metaLines)};
}

void OrderCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const PatientsListModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const Patient &order = model->order(index.row());
    const QString systemName = model->systemName(order.bvs);
    const bool systemReachable = model->isSystemReachable(order.bvs);
    const OrderCardLayout layout = cardLayout(order, systemName, systemReachable, option.rect, option.font);

    painter->save();
    painter->setFont(option.font);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    _paintFrame(*painter, layout, model->isSelected(index.row()), option);
    // An acknowledged order is only history: its contents step back, its mark and the menu
    // button stay as they are.
    const bool acknowledged = OrderCardText::isAcknowledged(order);
    if (acknowledged)
        painter->setOpacity(m_theme.acknowledgedCardOpacity);
    if (_isDirty(layout.portrait))
        _paintPortrait(*painter, layout.portrait, order);
    if (_isDirty(layout.title.united(layout.badge)))
        _paintTitle(*painter, layout, order);
    if (!layout.meta.isEmpty() && _isDirty(layout.meta)) {
        if (m_compact) {
            painter->setFont(captionFont(option.font));
            painter->setPen(m_theme.neutralStrong);
            drawRun(*painter, compactMeta(OrderCardText::metaItems(order, systemName, systemReachable)),
                    layout.meta.left(), layout.meta.right() + 1, layout.meta);
            painter->setFont(option.font);
        } else {
            _paintMeta(*painter, layout.meta,
                       _metaRow(order, systemName, systemReachable, option.rect, option.font));
        }
    }
    if (!layout.error.isEmpty() && _isDirty(layout.error)) {
        painter->setFont(captionFont(option.font));
        painter->setPen(m_theme.danger);
        drawRun(*painter, StaffErrorText::sentence(*order.errortext), layout.error.left(), layout.error.right() + 1,
                layout.error);
    }
    if (!layout.errorDetail.isEmpty() && _isDirty(layout.errorDetail)) {
        painter->setFont(errorDetailFont(option.font));
        painter->setPen(m_theme.neutralStrong);
        drawRun(*painter, *order.errortext, layout.errorDetail.left(), layout.errorDetail.right() + 1,
                layout.errorDetail);
    }
    _paintStepper(*painter, layout, order, systemReachable);
    painter->setOpacity(1.0);
    if (acknowledged && _isDirty(layout.title))
        _paintMark(*painter, markArea(layout, option.font));
    if (_isDirty(layout.menuButton))
        _paintMenuButton(*painter, layout.menuButton, index);
    painter->restore();
}

void OrderCardDelegate::_paintFrame(QPainter &painter, const OrderCardLayout &layout, bool selected,
                                    const QStyleOptionViewItem &option) const
{
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    // The current card of a list the keyboard moves through carries the focus ring; a click
    // into the list shows none.
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) && option.widget
                         && KeyboardFocus::hasKeyboardFocus(option.widget);
    const qreal penWidth = selected ? 1.5 : 1.0;
    // Half the pen inside the rectangle keeps the border crisp and unclipped.
    const QRectF frame = QRectF(layout.card).adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);
    const qreal radius = CardRadius - penWidth / 2;
    // A repaint inside the card, away from its rounded border (the pulse), only needs the
    // background under it: no path to rasterise across the whole card.
    const QRect inner = layout.card.adjusted(CardRadius + 2, CardRadius + 2, -CardRadius - 2, -CardRadius - 2);
    const QRegion dirtyHere = m_dirty.intersected(layout.card);
    if (!m_dirty.isEmpty() && QRegion(inner).intersected(dirtyHere) == dirtyHere) {
        QColor fill = hovered ? m_theme.controlHover : m_theme.cardSubtle;
        if (selected) {
            QColor tint = m_theme.accent;
            tint.setAlphaF(static_cast<float>(m_theme.selectedCardTint));
            fill = tint;
        }
        for (const QRect &area : dirtyHere) {
            if (selected)
                painter.fillRect(area, m_theme.card);
            painter.fillRect(area, fill);
        }
        return;
    }
    if (selected) {
        // The tint lies on white, not on the window behind the list.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_theme.card);
        painter.drawRoundedRect(frame, radius, radius);
        QColor tint = m_theme.accent;
        tint.setAlphaF(static_cast<float>(m_theme.selectedCardTint));
        painter.setBrush(tint);
    } else {
        painter.setBrush(hovered ? m_theme.controlHover : m_theme.cardSubtle);
    }
    painter.setPen(QPen(selected ? m_theme.accent : m_theme.strokeCard, penWidth));
    painter.drawRoundedRect(frame, radius, radius);
    if (focused)
        FocusRing::paint(painter, QRectF(layout.card), CardRadius);
}

void OrderCardDelegate::_paintPortrait(QPainter &painter, const QRect &box, const Patient &order) const
{
    const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (order.portrait && !order.portrait->isEmpty()) {
        const QImage image = m_portraits->portrait(order.pkUuid, *order.portrait);
        if (!image.isNull()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(box), PortraitRadius, PortraitRadius);
            painter.save();
            painter.setClipPath(path);
            painter.drawImage(QRectF(box), image);
            painter.restore();
            return;
        }
    }
    painter.setPen(QPen(m_theme.strokeCard, 1.0));
    painter.setBrush(m_theme.portraitBackground);
    painter.drawRoundedRect(frame, PortraitRadius - 0.5, PortraitRadius - 0.5);
    painter.setFont(sized(painter.font(), m_theme.fontCardInitials, QFont::DemiBold));
    painter.setPen(m_theme.neutralStrong);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, OrderCardText::initials(order));
}

void OrderCardDelegate::_paintTitle(QPainter &painter, const OrderCardLayout &layout, const Patient &order) const
{
    const QFont base = painter.font();
    painter.setFont(titleFont(base));
    painter.setPen(m_theme.text);
    const QRect title = titleArea(layout, order, base);
    const int right = title.right() + 1;
    int x = drawRun(painter, OrderCardText::name(order), title.left(), right, title);
    painter.setFont(sized(base, m_theme.fontCaption));
    painter.setPen(m_theme.neutralStrong);
    drawRun(painter, OrderCardText::identifiers(order), x, right, title);

    const QStringList badge = OrderCardText::createdAt(order);
    if (badge.size() == 2) {
        painter.setFont(sized(base, 10));
        const QRect top(layout.badge.left(), layout.badge.top(), layout.badge.width(), layout.badge.height() / 2);
        const QRect bottom = top.translated(0, top.height());
        painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, badge.at(0));
        painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, badge.at(1));
    }
    painter.setFont(base);
}

void OrderCardDelegate::_paintMark(QPainter &painter, const QRect &area) const
{
    const QFont base = painter.font();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_theme.neutralSubtle);
    painter.drawRoundedRect(QRectF(area), area.height() / 2.0, area.height() / 2.0);
    painter.setFont(markFont(base));
    painter.setPen(m_theme.neutralStrong);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, OrderCardText::acknowledgedMark());
    painter.setFont(base);
}

void OrderCardDelegate::_paintMeta(QPainter &painter, const QRect &area, const MetaRowLayout &meta) const
{
    const QFont base = painter.font();
    const QFont label = captionFont(base);
    const QFont value = valueFont(base);
    for (const MetaRowLayout::Run &run : meta.runs()) {
        if (!_isDirty(run.rect.translated(area.topLeft())))
            continue;
        painter.setFont(run.emphasised ? value : label);
        painter.setPen(run.emphasised ? m_theme.text : m_theme.neutralStrong);
        // The runs are cut to fit already; a rounded width must not clip their last pixel.
        painter.drawText(run.rect.translated(area.topLeft()), LineFlags | Qt::TextDontClip, run.text);
    }
    painter.setFont(base);
}

QColor OrderCardDelegate::_lookColor(WorkflowSteps::Look look) const
{
    switch (look) {
    case WorkflowSteps::Look::Done:
        return m_theme.success;
    case WorkflowSteps::Look::Current:
        return m_theme.accent;
    case WorkflowSteps::Look::Error:
        return m_theme.danger;
    case WorkflowSteps::Look::Pending:
        break;
    }
    return m_theme.strokeCard;
}

void OrderCardDelegate::_paintStepper(QPainter &painter, const OrderCardLayout &layout, const Patient &order,
                                      bool systemReachable) const
{
    const QFont base = painter.font();
    const int current = WorkflowSteps::currentIndex(tryFromSqlValue(order.state));
    const bool error = hasError(order);
    const int pulsing = pulsingStep(order, systemReachable);

    for (int i = 0; i < WorkflowSteps::Count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (!_isDirty(layout.pulseArea(i).united(layout.stepAreas.at(at)).united(layout.linesBefore.at(at))))
            continue;
        if (i > 0)
            painter.fillRect(layout.linesBefore.at(at), _lookColor(WorkflowSteps::lineLook(i, current)));

        const QRectF dot = QRectF(layout.dots.at(at));
        if (i == pulsing && m_pulse && m_pulse->isRunning()) {
            const double extent = m_rings.extent();
            painter.drawImage(QRectF(dot.center() - QPointF(extent / 2, extent / 2), QSizeF(extent, extent)),
                              m_rings.at(m_pulse->phase(), painter.device()->devicePixelRatioF()));
        }

        const WorkflowSteps::Look look = WorkflowSteps::stepLook(i, current, error);
        const QColor colour = _lookColor(look);
        const QRectF circle = dot.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(look == WorkflowSteps::Look::Pending ? QBrush(Qt::NoBrush) : QBrush(colour));
        painter.drawEllipse(circle);
        switch (look) {
        case WorkflowSteps::Look::Error:
            painter.setFont(sized(base, m_theme.fontCardStep, QFont::Bold));
            painter.setPen(m_theme.textOnAccent);
            painter.drawText(layout.dots.at(at), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("!"));
            break;
        case WorkflowSteps::Look::Done:
            Icons::paint(painter, layout.dots.at(at).adjusted(2, 2, -2, -2), Icon::Check, m_theme.textOnAccent);
            break;
        case WorkflowSteps::Look::Current:
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_theme.textOnAccent);
            painter.drawEllipse(dot.center(), 3.0, 3.0);
            break;
        case WorkflowSteps::Look::Pending:
            break;
        }

        // A pulse frame repaints the ring's area only, which may not reach the title.
        if (!_isDirty(layout.stepTitles.at(at)))
            continue;
        const bool isCurrent = i == current;
        painter.setFont(sized(base, m_theme.fontCardStep, isCurrent ? QFont::DemiBold : QFont::Normal));
        painter.setPen(look == WorkflowSteps::Look::Done ? m_theme.ink
                       : look == WorkflowSteps::Look::Pending ? m_theme.neutralStrong
                                                               : colour);
        const QStaticText &title = m_stepTitles.at(at + (isCurrent ? WorkflowSteps::Count : 0));
        const QRect &box = layout.stepTitles.at(at);
        if (box.isEmpty())
            continue;
        painter.drawStaticText(QPointF(box.left() + (box.width() - title.size().width()) / 2, box.top()), title);
    }
    painter.setFont(base);
}

void OrderCardDelegate::_paintMenuButton(QPainter &painter, const QRect &area, const QModelIndex &index) const
{
    if (m_hoveredMenu.isValid() && m_hoveredMenu == index) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_theme.controlPressed);
        painter.drawRoundedRect(QRectF(area), m_theme.radiusSmall, m_theme.radiusSmall);
    }
    Icons::paint(painter, area.adjusted(4, 4, -4, -4), Icon::MoreVert, m_theme.neutralStrong);
}

bool OrderCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const auto *orders = qobject_cast<const PatientsListModel *>(model);
    if (mouse->button() != Qt::LeftButton || !orders || index.row() >= orders->rowCount())
        return false;
    const Patient &order = orders->order(index.row());
    const OrderCardLayout layout = cardLayout(order, orders->systemName(order.bvs),
                                              orders->isSystemReachable(order.bvs), option.rect, option.font);
    const QPoint position = mouse->position().toPoint();
    if (!layout.card.contains(position))
        return false;
    if (layout.menuButton.contains(position)) {
        const QPoint anchor = option.widget ? option.widget->mapToGlobal(layout.menuButton.bottomRight())
                                            : mouse->globalPosition().toPoint();
        Q_EMIT menuRequested(index.row(), anchor);
    } else {
        Q_EMIT tapped(index.row(), mouse->modifiers());
    }
    return true;
}

bool OrderCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const auto *orders = qobject_cast<const PatientsListModel *>(index.model());
    if (event->type() != QEvent::ToolTip || !orders || index.row() >= orders->rowCount())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Patient &order = orders->order(index.row());
    const QString systemName = orders->systemName(order.bvs);
    const bool systemReachable = orders->isSystemReachable(order.bvs);
    const OrderCardLayout layout = cardLayout(order, systemName, systemReachable, option.rect, option.font);
    // The tip stays while the mouse is in its region and goes when it leaves it.
    QString tip;
    QRect area;
    const int step = layout.stepAt(event->pos());
    if (step >= 0) {
        tip = WorkflowSteps::steps().at(static_cast<size_t>(step)).tooltip;
        area = layout.stepAreas.at(static_cast<size_t>(step));
    } else if (layout.menuButton.contains(event->pos())) {
        tip = QStringLiteral("Ziel-BVS ändern");
        area = layout.menuButton;
    } else if (const QRect errorLines = layout.error.united(layout.errorDetail);
               !layout.error.isEmpty() && errorLines.contains(event->pos())) {
        // The sentence says what happened; the stored text, whole, is what support asks for.
        tip = OrderCardText::toolTip(*order.errortext);
        area = errorLines;
    } else {
        const auto [whole, region] =
            _cutTextAt(order, systemName, systemReachable, option.rect, option.font, event->pos(), m_compact);
        if (!whole.isEmpty())
            tip = OrderCardText::toolTip(whole);
        area = region;
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), area);
    return true;
}

std::pair<QString, QRect> OrderCardDelegate::_cutTextAt(const Patient &order, const QString &systemName,
                                                       bool systemReachable, const QRect &rect, const QFont &base,
                                                       const QPoint &point, bool compact)
{
    const MetaRowLayout meta = metaRowOf(order, systemName, systemReachable, rect, base);
    const OrderCardLayout layout = compact ? OrderCardLayout::compact(rect, hasError(order))
                                           : OrderCardLayout(rect, hasError(order), meta.lineCount());
    if (const QRect title = titleArea(layout, order, base); title.contains(point)) {
        const QString name = OrderCardText::name(order);
        const QString identifiers = OrderCardText::identifiers(order);
        const int nameWidth = QFontMetrics(titleFont(base)).horizontalAdvance(OrderCardText::oneLine(name));
        const bool cut =
            nameWidth > title.width() || isCut(captionFont(base), identifiers, title.width() - nameWidth);
        return {cut ? name + identifiers : QString(), title};
    }
    if (compact && layout.meta.contains(point)) {
        const QString line = compactMeta(OrderCardText::metaItems(order, systemName, systemReachable));
        return {isCut(captionFont(base), line, layout.meta.width()) ? line : QString(), layout.meta};
    }
    if (layout.meta.contains(point)) {
        const int item = meta.itemAt(point - layout.meta.topLeft());
        if (item < 0 || !meta.items().at(item).cut)
            return {};
        return {meta.items().at(item).text, meta.items().at(item).rect.translated(layout.meta.topLeft())};
    }
    return {};
}
