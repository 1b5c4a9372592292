/*
 * Paints order cards, reports their size, and turns clicks and tooltip requests into actions. Each
 * of these reads the row into an OrderCard and runs the same OrderCardLayout computation, so what
 * is drawn, clicked and explained shares one geometry. Painting skips parts outside the dirty
 * region, which keeps the frames of the step pulse cheap. Portraits and meta lines come from
 * caches keyed by order, which `retainOrders` trims.
 */
#include "ui/features/orders/order_card_delegate.h"

#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/features/orders/meta_row_layout.h"
#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_layout.h"
#include "ui/features/orders/order_card_metrics.h"
#include "ui/features/orders/order_card_text.h"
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
constexpr int DecodedPortraitSide = 2 * OrderCardLayout::PortraitSize; // sharp up to 200 %

// Keeps the family and other attributes of `base` but replaces its size and weight, so a caller
// may pass whatever font the painter holds at that moment.
QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

/// Every text of a card stays on its line, whatever line breaks it holds.
constexpr int LineFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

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
    // `right` is exclusive. With no room left, x comes back unchanged, so a following run finds no
    // room either.
    if (room <= 0 || text.isEmpty())
        return x;
    const QString shown = metrics.elidedText(OrderCardText::oneLine(text), Qt::ElideRight, room);
    painter.drawText(QRect(x, line.top(), room, line.height()), LineFlags, shown);
    // The width of the elided text counts, not that of the full one, so the next run follows
    // directly on what is visible.
    return x + metrics.horizontalAdvance(shown);
}

} // namespace

// `pulse` may be null; the stepper then draws no ring. The rings read `m_theme.accent` during
// initialisation, so `m_theme` has to be declared before `m_rings`.
OrderCardDelegate::OrderCardDelegate(const StepPulse *pulse, BlockingIo io, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_pulse(pulse)
    , m_portraits(new PortraitCache(DecodedPortraitSide, std::move(io), this))
    , m_rings(m_theme.accent, OrderCardLayout::DotSize, OrderCardLayout::PulseExtent)
{
    connect(m_portraits, &PortraitCache::decoded, this, &OrderCardDelegate::portraitDecoded);
    // The array holds the titles twice: positions from 0 for ordinary steps and from `Count` for
    // the current one. A QStaticText lays itself out again when the painter's font changes, so the
    // normal and the semibold variant each need their own copy to stay cached.
    for (size_t i = 0; i < m_stepTitles.size(); ++i) {
        QStaticText &title = m_stepTitles.at(i);
        title.setText(WorkflowSteps::steps().at(i % WorkflowSteps::Count).title);
        title.setTextFormat(Qt::PlainText);
        title.setPerformanceHint(QStaticText::AggressiveCaching);
    }
}

// Sizing, painting and hit tests all get their metrics here, so the compact flag and the meta row
// cache are the same for each of them.
OrderCardMetrics OrderCardDelegate::_metrics(const QFont &base) const
{
    return OrderCardMetrics(base, m_compact, m_metaRows);
}

OrderCardLayout OrderCardDelegate::cardLayout(const QRect &rect, const QFont &base, const OrderCard &card) const
{
    return OrderCardLayout::compute(rect, card, _metrics(base));
}

// Both caches are keyed by order key, so they must be trimmed with the same set; a key left out by
// mistake only costs measuring or decoding again.
void OrderCardDelegate::retainOrders(const QSet<QString> &keys)
{
    m_portraits->retain(keys);
    m_metaRows.retain(keys);
}

// Only the shape of the card is read and the meta lines are merely counted, because a view asks
// this for many rows at once. The height must therefore not depend on any role that `shapeOf`
// leaves out, or painted cards would not match their rows.
QSize OrderCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A list row is as wide as the view's viewport; the option's rectangle may not be set yet.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const OrderCardLayout layout = OrderCardLayout::compute(QRect(0, 0, width, 0), OrderCard::shapeOf(index),
                                                            _metrics(option.font), OrderCardLayout::MetaLine::Counted);
    return {width, layout.height};
}

// The order of the steps matters: the frame comes first at full opacity, then the contents, which
// may be faded, and last the mark and the menu button at full opacity again. The save and restore
// around it keep fonts, hints and opacity from leaking into the next row.
void OrderCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const OrderCard card = OrderCard::of(index);
    const OrderCardMetrics metrics = _metrics(option.font);
    const OrderCardLayout layout = OrderCardLayout::compute(option.rect, card, metrics);

    painter->save();
    painter->setFont(option.font);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    _paintFrame(*painter, layout, card.selected, option);
    // An acknowledged order is only history: its contents step back, its mark and the menu
    // button stay as they are.
    if (card.acknowledged)
        painter->setOpacity(m_theme.acknowledgedCardOpacity);
    if (_isDirty(layout.portrait))
        _paintPortrait(*painter, layout.portrait, card);
    // The name and the creation badge are drawn by the same call, so either one being dirty
    // requires it.
    if (_isDirty(layout.title.united(layout.badge)))
        _paintTitle(*painter, layout, card, metrics);
    if (!layout.meta.isEmpty() && _isDirty(layout.meta))
        _paintMeta(*painter, layout, card, metrics);
    if (!layout.error.isEmpty() && _isDirty(layout.error)) {
        painter->setFont(metrics.captionFont());
        painter->setPen(m_theme.danger);
        // QRect::right() is the last pixel inside, while `drawRun` expects the first one outside:
        // an area from 10 with width 100 has right() 109 and needs 110.
        drawRun(*painter, StaffErrorText::sentence(card.errorText), layout.error.left(), layout.error.right() + 1,
                layout.error);
    }
    if (!layout.errorDetail.isEmpty() && _isDirty(layout.errorDetail)) {
        painter->setFont(metrics.errorDetailFont());
        painter->setPen(m_theme.neutralStrong);
        drawRun(*painter, card.errorText, layout.errorDetail.left(), layout.errorDetail.right() + 1,
                layout.errorDetail);
    }
    // No check here, since the stepper tests every step on its own and a pulse usually touches
    // just one.
    _paintStepper(*painter, layout, card);
    painter->setOpacity(1.0);
    if (!layout.mark.isEmpty() && _isDirty(layout.title))
        _paintMark(*painter, layout.mark, metrics);
    if (_isDirty(layout.menuButton))
        _paintMenuButton(*painter, layout.menuButton, index);
    painter->restore();
}

// Works in one of two ways: a plain fill of the dirty rectangles when they lie well inside the
// card, or the full rounded frame with border and focus ring. Both must produce the same
// background colours, or a pulse frame would leave a visible patch on the card.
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
    // The radius shrinks with the inset so that the outer edge of the stroke keeps `CardRadius`: a
    // selected card has a 1.5 pen, an inset of 0.75 and a path radius of 5.25.
    const qreal radius = CardRadius - penWidth / 2;
    // A repaint inside the card, away from its rounded border (the pulse), only needs the
    // background under it: no path to rasterise across the whole card.
    const QRect inner = layout.card.adjusted(CardRadius + 2, CardRadius + 2, -CardRadius - 2, -CardRadius - 2);
    const QRegion dirtyHere = m_dirty.intersected(layout.card);
    // The intersection equals `dirtyHere` exactly when all of it lies within `inner`. If it
    // touches the border zone, the whole frame is drawn. If the dirty region misses this card, the
    // comparison holds too and the loop below has nothing to fill.
    if (!m_dirty.isEmpty() && QRegion(inner).intersected(dirtyHere) == dirtyHere) {
        // Selection wins over hover: the hover colour shows on unselected cards only.
        QColor fill = hovered ? m_theme.controlHover : m_theme.cardSubtle;
        if (selected) {
            QColor tint = m_theme.accent;
            tint.setAlphaF(static_cast<float>(m_theme.selectedCardTint));
            fill = tint;
        }
        for (const QRect &area : dirtyHere) {
            // The tint is translucent, so an opaque base must go down first; otherwise it would
            // build up over the previous frame's pixels with each pulse.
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
        // The tint becomes the brush for the shared drawRoundedRect below, which fills it and
        // strokes the border in one go.
        painter.setBrush(tint);
    } else {
        painter.setBrush(hovered ? m_theme.controlHover : m_theme.cardSubtle);
    }
    painter.setPen(QPen(selected ? m_theme.accent : m_theme.strokeCard, penWidth));
    painter.drawRoundedRect(frame, radius, radius);
    // Drawn last so that the border does not cover the ring.
    if (focused)
        FocusRing::paint(painter, QRectF(layout.card), CardRadius);
}

// Shows the decoded image clipped to rounded corners or, when there is none, a box with the
// initials.
void OrderCardDelegate::_paintPortrait(QPainter &painter, const QRect &box, const OrderCard &card) const
{
    const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!card.portrait.isEmpty()) {
        const QImage image = m_portraits->portrait(card.key, card.portrait);
        // A null image, for instance while no decoded picture is available, falls through to the
        // initials, so the box is never left blank.
        if (!image.isNull()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(box), PortraitRadius, PortraitRadius);
            // The extra save and restore confine the clip to the image; without them, everything
            // painted after the portrait would be clipped to its box.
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
    // This font is not put back afterwards. Later parts get away with it because they use fonts
    // from the metrics or pass the painter's font through `sized`; new text drawing must do the
    // same.
    painter.setFont(sized(painter.font(), m_theme.fontCardInitials, QFont::DemiBold));
    painter.setPen(m_theme.neutralStrong);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, card.initials);
}

void OrderCardDelegate::_paintTitle(QPainter &painter, const OrderCardLayout &layout, const OrderCard &card,
                                    const OrderCardMetrics &metrics) const
{
    const QFont base = painter.font();
    painter.setFont(metrics.titleFont());
    painter.setPen(m_theme.text);
    const QRect &title = layout.titleText;
    const int right = title.right() + 1;
    // The name takes as much of the line as it needs and the identifiers get the rest. A name that
    // fills the line leaves them no room, and they are not drawn.
    int x = drawRun(painter, card.name, title.left(), right, title);
    painter.setFont(metrics.captionFont());
    painter.setPen(m_theme.neutralStrong);
    drawRun(painter, card.identifiers, x, right, title);

    const QStringList &badge = card.createdAt;
    // The badge is drawn only with exactly two lines; an empty list means no badge.
    if (badge.size() == 2) {
        painter.setFont(sized(base, 10));
        // Each line gets half the badge's height, rounded down: at 25 pixels both are 12 high and
        // the last row stays free.
        const QRect top(layout.badge.left(), layout.badge.top(), layout.badge.width(), layout.badge.height() / 2);
        const QRect bottom = top.translated(0, top.height());
        painter.drawText(top, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, badge.at(0));
        painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, badge.at(1));
    }
    painter.setFont(base);
}

void OrderCardDelegate::_paintMark(QPainter &painter, const QRect &area, const OrderCardMetrics &metrics) const
{
    const QFont base = painter.font();
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_theme.neutralSubtle);
    // A radius of half the height gives the mark fully round ends.
    painter.drawRoundedRect(QRectF(area), area.height() / 2.0, area.height() / 2.0);
    painter.setFont(metrics.markFont());
    painter.setPen(m_theme.neutralStrong);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, OrderCardText::acknowledgedMark());
    painter.setFont(base);
}

void OrderCardDelegate::_paintMeta(QPainter &painter, const OrderCardLayout &layout, const OrderCard &card,
                                   const OrderCardMetrics &metrics) const
{
    const QFont base = painter.font();
    // A compact card has no separate runs: the joined items are one text, cut at the right edge
    // and in one style.
    if (metrics.isCompact()) {
        painter.setFont(metrics.captionFont());
        painter.setPen(m_theme.neutralStrong);
        drawRun(painter, compactMeta(card.metaItems), layout.meta.left(), layout.meta.right() + 1, layout.meta);
        painter.setFont(base);
        return;
    }
    if (!layout.metaRow)
        return;
    const QRect &area = layout.meta;
    const QFont label = metrics.captionFont();
    const QFont value = metrics.valueFont();
    for (const MetaRowLayout::Run &run : layout.metaRow->runs()) {
        // Runs are relative to the meta area while the dirty region is in the painter's
        // coordinates. A run at (0, 20) in an area at (60, 40) is tested and drawn at (60, 60).
        if (!_isDirty(run.rect.translated(area.topLeft())))
            continue;
        painter.setFont(run.emphasised ? value : label);
        painter.setPen(run.emphasised ? m_theme.text : m_theme.neutralStrong);
        // The runs are cut to fit already; a rounded width must not clip their last pixel.
        painter.drawText(run.rect.translated(area.topLeft()), LineFlags | Qt::TextDontClip, run.text);
    }
    painter.setFont(base);
}

// Pending leaves the switch and shares the card's stroke colour. There is no default case, so a
// compiler that checks enum switches can point out a newly added look.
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

// Draws each step from back to front: connecting line, pulse ring, dot, symbol, title. The ring
// has to precede the dot, which covers its centre.
void OrderCardDelegate::_paintStepper(QPainter &painter, const OrderCardLayout &layout, const OrderCard &card) const
{
    const QFont base = painter.font();
    const int current = card.step;
    const bool error = card.hasError();
    // This is -1 when no step pulses, which never equals a loop index.
    const int pulsing = card.pulsingStep();

    for (int i = 0; i < WorkflowSteps::Count; ++i) {
        const auto at = static_cast<size_t>(i);
        // The pulse area is included because the ring reaches beyond the dot; without it, a frame
        // that dirties only the ring's edge would not be drawn.
        if (!_isDirty(layout.pulseArea(i).united(layout.stepAreas.at(at)).united(layout.linesBefore.at(at))))
            continue;
        // The first step has nothing before it, so its entry in `linesBefore` is not used.
        if (i > 0)
            painter.fillRect(layout.linesBefore.at(at), _lookColor(WorkflowSteps::lineLook(i, current)));

        const QRectF dot = QRectF(layout.dots.at(at));
        if (i == pulsing && m_pulse && m_pulse->isRunning()) {
            const double extent = m_rings.extent();
            // The image is centred on the dot: with an extent of 30 and a centre at (50, 20), its
            // corner is at (35, 5). The device pixel ratio is passed along so that the ring
            // matches the resolution of the screen.
            painter.drawImage(QRectF(dot.center() - QPointF(extent / 2, extent / 2), QSizeF(extent, extent)),
                              m_rings.at(m_pulse->phase(), painter.device()->devicePixelRatioF()));
        }

        const WorkflowSteps::Look look = WorkflowSteps::stepLook(i, current, error);
        const QColor colour = _lookColor(look);
        // The inset is half of the 1.5 pen, so the stroke stays within the dot's rectangle.
        const QRectF circle = dot.adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(colour, 1.5));
        // A pending step is a hollow circle; the other looks are filled and then get a symbol or
        // an inner dot on top.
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
        // The current step uses the second set of titles, so each static text keeps meeting the
        // same font weight and its cached layout remains usable.
        const QStaticText &title = m_stepTitles.at(at + (isCurrent ? WorkflowSteps::Count : 0));
        const QRect &box = layout.stepTitles.at(at);
        if (box.isEmpty())
            continue;
        // Centred by the title's own width: a title of 50 in a box of 80 starts 15 from the left.
        // Nothing is elided here, so a title wider than its box sticks out evenly on both sides.
        painter.drawStaticText(QPointF(box.left() + (box.width() - title.size().width()) / 2, box.top()), title);
    }
    painter.setFont(base);
}

void OrderCardDelegate::_paintMenuButton(QPainter &painter, const QRect &area, const QModelIndex &index) const
{
    // An invalid `m_hoveredMenu` stands for no hovered button.
    if (m_hoveredMenu.isValid() && m_hoveredMenu == index) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_theme.controlPressed);
        painter.drawRoundedRect(QRectF(area), m_theme.radiusSmall, m_theme.radiusSmall);
    }
    Icons::paint(painter, area.adjusted(4, 4, -4, -4), Icon::MoreVert, m_theme.neutralStrong);
}

// Acts on the release of the left button and emits one of two signals, `menuRequested` on the menu
// button or `tapped` elsewhere on the card. It changes neither the model nor the selection itself.
bool OrderCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !index.isValid())
        return false;
    // The layout is computed again from the row's current data, so the hit areas match what
    // painting would produce now.
    const OrderCardLayout layout = cardLayout(option.rect, option.font, OrderCard::of(index));
    const QPoint position = mouse->position().toPoint();
    // A row can be larger than the card drawn in it; a click beside the card is left unhandled.
    if (!layout.card.contains(position))
        return false;
    if (layout.menuButton.contains(position)) {
        // The menu is anchored at the button's corner, or at the mouse position when the option
        // names no widget.
        const QPoint anchor = option.widget ? option.widget->mapToGlobal(layout.menuButton.bottomRight())
                                            : mouse->globalPosition().toPoint();
        Q_EMIT menuRequested(index.row(), anchor);
    } else {
        Q_EMIT tapped(index.row(), mouse->modifiers());
    }
    return true;
}

// Tries the areas in turn, namely step, menu button, error lines and then cut text, and takes the
// first that holds the mouse. `area` must always match the chosen tip, as it decides how long the
// tip stays.
bool OrderCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const OrderCard card = OrderCard::of(index);
    const OrderCardMetrics metrics = _metrics(option.font);
    const OrderCardLayout layout = OrderCardLayout::compute(option.rect, card, metrics);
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
        tip = OrderCardText::toolTip(card.errorText);
        area = errorLines;
    } else {
        const auto [whole, region] = _cutTextAt(layout, card, metrics, event->pos());
        if (!whole.isEmpty())
            tip = OrderCardText::toolTip(whole);
        area = region;
    }
    if (tip.isEmpty()) {
        // A tip from the previous position may still be showing, so it is hidden explicitly before
        // the event is passed on as ignored.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), area);
    return true;
}

// Returns the full text under `point` with its region, but an empty text when nothing there was
// cut, since a tip would only repeat what is visible. Its width checks have to follow the fonts
// and the room used in `_paintTitle` and `_paintMeta`.
std::pair<QString, QRect> OrderCardDelegate::_cutTextAt(const OrderCardLayout &layout, const OrderCard &card,
                                                       const OrderCardMetrics &metrics, const QPoint &point)
{
    if (const QRect &title = layout.titleText; title.contains(point)) {
        const int nameWidth = QFontMetrics(metrics.titleFont()).horizontalAdvance(OrderCardText::oneLine(card.name));
        // The identifiers have only the room the name leaves: with a title of 200 and a name of
        // 150, identifiers of 70 are cut because 70 > 50. A name wider than the title settles it
        // alone.
        const bool cut = nameWidth > title.width()
                         || isCut(metrics.captionFont(), card.identifiers, title.width() - nameWidth);
        // Joined without a separator, because the identifiers bring their own.
        return {cut ? card.name + card.identifiers : QString(), title};
    }
    if (!layout.meta.contains(point))
        return {};
    if (metrics.isCompact()) {
        const QString line = compactMeta(card.metaItems);
        return {isCut(metrics.captionFont(), line, layout.meta.width()) ? line : QString(), layout.meta};
    }
    if (!layout.metaRow)
        return {};
    const MetaRowLayout &meta = *layout.metaRow;
    // The items are relative to the meta area, so the point is shifted into it for the search and
    // the found rectangle is shifted back for the tip. The gaps between items give -1.
    const int item = meta.itemAt(point - layout.meta.topLeft());
    if (item < 0 || !meta.items().at(item).cut)
        return {};
    return {meta.items().at(item).text, meta.items().at(item).rect.translated(layout.meta.topLeft())};
}
