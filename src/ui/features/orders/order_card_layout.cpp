/*
 * Turns a row rectangle, an order card and its metrics into the rectangles of the card's parts and
 * the height the row needs. A compact card takes fixed heights; a full card first has its meta
 * line wrapped at the main column's width, because the line count pushes down everything below it.
 * The mark of an acknowledged card is placed last, since it takes its room out of the finished
 * title rectangle. Heights come from differences between positions, so they can also be asked with
 * an empty rectangle.
 */
#include "ui/features/orders/order_card_layout.h"

#include "ui/features/orders/meta_row_cache.h"
#include "ui/features/orders/order_card.h"
#include "ui/features/orders/order_card_metrics.h"
#include "ui/features/orders/order_card_text.h"

#include <QFontMetrics>

namespace {

// Reserves at least one line, so a count of 0 still gives 16 pixels and the parts below keep their
// place.
int metaHeight(int lines)
{
    return std::max(1, lines) * OrderCardLayout::MetaHeight;
}

} // namespace

OrderCardLayout OrderCardLayout::compute(const QRect &row, const OrderCard &card, const OrderCardMetrics &metrics,
                                         MetaLine metaLine)
{
    // A compact card returns before the meta row cache is asked: its second line has a fixed
    // height, so no wrapping has to be known.
    if (metrics.isCompact()) {
        OrderCardLayout layout = _compact(row, card.hasError());
        layout._placeMark(card, metrics);
        return layout;
    }
    // The width must be known before the layout is built, because the number of wrapped lines is
    // an argument of the constructor.
    const int width = mainWidth(row);
    int lines = 1;
    std::shared_ptr<const MetaRowLayout> metaRow;
    if (row.width() > 0) {
        const MetaRowCache &rows = metrics.metaRows();
        if (metaLine == MetaLine::Set) {
            // Both branches pass the same fonts, width, line height and spacing. If they differed,
            // a row sized with `Counted` could be too low or too high for the card painted with
            // `Set`. The layout owns its own MetaRowLayout object through the pointer.
            metaRow = std::make_shared<const MetaRowLayout>(rows.layout(
                card.key, card.metaItems, metrics.captionFont(), metrics.valueFont(), width, MetaHeight, MetaSpacing));
            lines = metaRow->lineCount();
        } else {
            lines = rows.lineCount(card.key, card.metaItems, metrics.captionFont(), metrics.valueFont(), width,
                                   MetaHeight, MetaSpacing);
        }
    }
    OrderCardLayout layout(row, card.hasError(), lines);
    layout.metaRow = std::move(metaRow);
    layout._placeMark(card, metrics);
    return layout;
}

// An empty rectangle is enough, as the height doesn't depend on the row's position or width. One
// meta line gives 117 pixels without error and 149 with it; each further line adds 16.
int OrderCardLayout::rowHeight(bool hasError, int metaLines)
{
    return OrderCardLayout(QRect(), hasError, metaLines).height;
}

// Passing no error is enough here: in a compact card the error takes the place of the meta line
// and leaves the height at 72.
int OrderCardLayout::compactRowHeight()
{
    return _compact(QRect(), false).height;
}

// Neither the error nor the line count affects the width, so any values serve here. A row 800 wide
// leaves 664.
int OrderCardLayout::mainWidth(const QRect &row)
{
    return OrderCardLayout(row, false, 1).meta.width();
}

OrderCardLayout::OrderCardLayout(const QRect &row, bool hasError, int metaLines)
{
    card = row.adjusted(SideMargin, RowMargin, -SideMargin, -RowMargin);
    const QRect inner = card.adjusted(Padding, Padding, -Padding, -Padding);
    portrait = QRect(inner.left(), inner.top(), PortraitSize, PortraitSize);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 wherever a position is
    // derived from a right edge.
    menuButton = QRect(inner.right() + 1 - MenuButtonSize, inner.top(), MenuButtonSize, MenuButtonSize);

    const int left = portrait.right() + 1 + PortraitGap;
    const int right = menuButton.left() - Padding / 2; // exclusive
    const int width = std::max(0, right - left);
    int y = inner.top();
    // From here `y` is the top of the next part; each part moves it on by its own height and gap,
    // so the order of these steps is the order on the card.
    badge = QRect(right - BadgeWidth, y, BadgeWidth, TitleHeight);
    title = QRect(left, y, std::max(0, width - BadgeWidth - Padding / 2), TitleHeight);
    y += TitleHeight + MetaGap;
    meta = QRect(left, y, width, metaHeight(metaLines));
    y += meta.height();
    if (hasError) {
        y += ErrorGap;
        error = QRect(left, y, width, ErrorHeight);
        y += ErrorHeight;
        errorDetail = QRect(left, y, width, ErrorDetailHeight);
        y += ErrorDetailHeight;
    }
    y += StepperGap;

    // Steps sit at the ends and spread evenly; the lines take the room between them.
    const int free = std::max(0, width - WorkflowSteps::Count * StepWidth);
    // Needs at least two steps. The division rounds down, so up to Count - 2 pixels stay free
    // after the last step.
    const int between = free / (WorkflowSteps::Count - 1);
    for (int i = 0; i < WorkflowSteps::Count; ++i) {
        const int x = left + i * (StepWidth + between);
        const auto at = static_cast<size_t>(i);
        stepAreas.at(at) = QRect(x, y, StepWidth, DotSize + StepTitleGap + StepTitleHeight);
        dots.at(at) = QRect(x + (StepWidth - DotSize) / 2, y, DotSize, DotSize);
        stepTitles.at(at) = QRect(x, y + DotSize + StepTitleGap, StepWidth, StepTitleHeight);
        if (i > 0) {
            const QRect &previous = dots.at(at - 1);
            const int from = previous.right() + 1 + DotSize / 2;
            const int to = dots.at(at).left() - DotSize / 2;
            // The line ends half a dot (8 pixels) short of the dots on both sides. It is 2 pixels
            // high and starts 7 below the dot's top, which centres it on the 16 pixel dot.
            linesBefore.at(at) = QRect(from, y + DotSize / 2 - 1, std::max(0, to - from), 2);
        }
    }
    // Measured from the top of the inner area, which makes it independent of where the row lies.
    // Without error and with one meta line it is 24 + 4 + 16 + 8 + 33 = 85, more than the
    // portrait's 64.
    const int content = y + DotSize + StepTitleGap + StepTitleHeight - inner.top();
    height = 2 * RowMargin + 2 * Padding + std::max(content, PortraitSize);
}

OrderCardLayout OrderCardLayout::_compact(const QRect &row, bool hasError)
{
    OrderCardLayout layout;
    layout.card = row.adjusted(SideMargin, RowMargin, -SideMargin, -RowMargin);
    const QRect inner = layout.card.adjusted(CompactPadding, CompactPadding, -CompactPadding, -CompactPadding);
    // The two text lines make 48 pixels; portrait and menu button are centred on them, 4 and 10
    // pixels below the inner top.
    const int lines = TitleHeight + CompactLineGap + CompactLineHeight;
    layout.height = 2 * RowMargin + 2 * CompactPadding + std::max(lines, CompactPortraitSize);
    layout.portrait =
        QRect(inner.left(), inner.top() + (lines - CompactPortraitSize) / 2, CompactPortraitSize, CompactPortraitSize);
    layout.menuButton =
        QRect(inner.right() + 1 - MenuButtonSize, inner.top() + (lines - MenuButtonSize) / 2, MenuButtonSize,
              MenuButtonSize);

    const int left = layout.portrait.right() + 1 + PortraitGap;
    const int right = layout.menuButton.left() - Padding / 2; // exclusive
    const int width = std::max(0, right - left);
    layout.badge = QRect(right - BadgeWidth, inner.top(), BadgeWidth, TitleHeight);
    layout.title = QRect(left, inner.top(), std::max(0, width - BadgeWidth - Padding / 2), TitleHeight);

    // The dots close the second line on the right; the meta line or the error takes the rest.
    const int y = inner.top() + TitleHeight + CompactLineGap;
    const int stepper = WorkflowSteps::Count * DotSize + (WorkflowSteps::Count - 1) * CompactStepSpacing;
    // On a narrow row the dots start no further left than the main column, and the text beside
    // them shrinks to width 0.
    const int stepperLeft = std::max(left, right - stepper);
    const QRect text(left, y, std::max(0, stepperLeft - Padding - left), CompactLineHeight);
    // Just one of the two rectangles is set; the other stays empty.
    if (hasError)
        layout.error = text;
    else
        layout.meta = text;
    const int dotTop = y + (CompactLineHeight - DotSize) / 2;
    for (int i = 0; i < WorkflowSteps::Count; ++i) {
        const auto at = static_cast<size_t>(i);
        layout.dots.at(at) = QRect(stepperLeft + i * (DotSize + CompactStepSpacing), dotTop, DotSize, DotSize);
        // Without titles the dot alone is the step's area, so a point between two dots belongs to
        // no step.
        layout.stepAreas.at(at) = layout.dots.at(at);
        if (i > 0) {
            const QRect &previous = layout.dots.at(at - 1);
            const int from = previous.right() + 1 + 2;
            const int to = layout.dots.at(at).left() - 2;
            layout.linesBefore.at(at) = QRect(from, dotTop + DotSize / 2 - 1, std::max(0, to - from), 2);
        }
    }
    return layout;
}

// Needs `title` to be set already. Without the mark the text keeps the whole title line.
void OrderCardLayout::_placeMark(const OrderCard &card, const OrderCardMetrics &metrics)
{
    titleText = title;
    if (!card.acknowledged)
        return;
    // Measured with the mark's own font, so the width follows the view's font and the text.
    const int width =
        QFontMetrics(metrics.markFont()).horizontalAdvance(OrderCardText::acknowledgedMark()) + 2 * MarkPadding;
    mark = QRect(title.right() + 1 - width, title.top() + (title.height() - MarkHeight) / 2, width, MarkHeight);
    // setRight takes the last pixel inside, so the extra - 1 leaves exactly 6 free pixels before
    // the mark.
    titleText.setRight(mark.left() - Padding / 2 - 1);
}

// `step` must lie in 0 to Count - 1, as `at` throws otherwise. A dot covering x 100 to 115 has its
// centre at 108, which gives an area from 92 to 123.
QRect OrderCardLayout::pulseArea(int step) const
{
    // The ring is centred on the dot's true centre, between pixels for an even dot.
    const QPointF centre = QRectF(dots.at(static_cast<size_t>(step))).center();
    return QRectF(centre.x() - PulseExtent / 2.0, centre.y() - PulseExtent / 2.0, PulseExtent, PulseExtent)
        .toAlignedRect();
}

int OrderCardLayout::stepAt(const QPoint &point) const
{
    for (int i = 0; i < WorkflowSteps::Count; ++i) {
        if (stepAreas.at(static_cast<size_t>(i)).contains(point))
            return i;
    }
    return -1;
}
