/*
 * Works out the rectangles of an order card's parts from the rectangle of its row. The constructor
 * moves down the card with y, while rowHeight adds up the same heights and gaps, so a change to
 * one needs the same change in the other. stepAt and pulseArea read the rectangles the constructor
 * stored.
 */
#include "features/orders/order_card_layout.h"

namespace {

int metaHeight(int lines)
{
    // No meta lines still take the height of one.
    return std::max(1, lines) * OrderCardLayout::MetaHeight;
}

} // namespace

int OrderCardLayout::rowHeight(bool hasError, int metaLines)
{
    const int content = TitleHeight + MetaGap + metaHeight(metaLines)
                        + (hasError ? ErrorGap + ErrorHeight + ErrorDetailHeight : 0) + StepperGap + DotSize
                        + StepTitleGap + StepTitleHeight;
    // The portrait sets the height when it is taller than the text and steps beside it.
    return 2 * RowMargin + 2 * Padding + std::max(content, PortraitSize);
}

// The width depends on neither the error nor the meta lines, so it can be asked before their
// number is known.
int OrderCardLayout::mainWidth(const QRect &row)
{
    return OrderCardLayout(row, false).meta.width();
}

OrderCardLayout::OrderCardLayout(const QRect &row, bool hasError, int metaLines)
{
    card = row.adjusted(SideMargin, RowMargin, -SideMargin, -RowMargin);
    const QRect inner = card.adjusted(Padding, Padding, -Padding, -Padding);
    portrait = QRect(inner.left(), inner.top(), PortraitSize, PortraitSize);
    menuButton = QRect(inner.right() + 1 - MenuButtonSize, inner.top(), MenuButtonSize, MenuButtonSize);

    const int left = portrait.right() + 1 + PortraitGap;
    const int right = menuButton.left() - Padding / 2; // exclusive
    const int width = std::max(0, right - left);
    int y = inner.top();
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
    // Rounds down, so a few pixels can stay free after the last step; with no free room the steps
    // touch.
    const int between = free / (WorkflowSteps::Count - 1);
    for (int i = 0; i < WorkflowSteps::Count; ++i) {
        const int x = left + i * (StepWidth + between);
        const auto at = static_cast<size_t>(i);
        stepAreas.at(at) = QRect(x, y, StepWidth, DotSize + StepTitleGap + StepTitleHeight);
        dots.at(at) = QRect(x + (StepWidth - DotSize) / 2, y, DotSize, DotSize);
        stepTitles.at(at) = QRect(x, y + DotSize + StepTitleGap, StepWidth, StepTitleHeight);
        if (i > 0) {
            const QRect &previous = dots.at(at - 1);
            // Leaves half a dot of space at both ends of the line; QRect::right() is the last
            // pixel inside, hence the + 1.
            const int from = previous.right() + 1 + DotSize / 2;
            const int to = dots.at(at).left() - DotSize / 2;
            linesBefore.at(at) = QRect(from, y + DotSize / 2 - 1, std::max(0, to - from), 2);
        }
    }
}

QRect OrderCardLayout::pulseArea(int step) const
{
    // The ring is centred on the dot's true centre, between pixels for an even dot.
    const QPointF centre = QRectF(dots.at(static_cast<size_t>(step))).center();
    // Rounds outwards so the ring is not cut: a centre of 12 and an extent of 31 span -3.5 to
    // 27.5, which becomes -4 to 28.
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
