#pragma once

#include "ui/features/orders/meta_row_layout.h"
#include "ui/features/orders/workflow_steps.h"

#include <QRect>

#include <array>
#include <memory>

class OrderCardMetrics;
struct OrderCard;

/// Where each part of an order card lies in its list row, and how high the row must be.
/// Painting, the row's size, clicks and tool tips all take their regions from `compute`, so
/// what is drawn is what is hit and the row holds what is drawn.
class OrderCardLayout
{
public:
    static constexpr int RowMargin = 4;        ///< above and below each card
    static constexpr int SideMargin = 2;       ///< beside each card: room for the focus ring
    static constexpr int Padding = 12;
    static constexpr int PortraitSize = 64;
    static constexpr int PortraitGap = 10;
    static constexpr int MenuButtonSize = 28;
    static constexpr int TitleHeight = 24;
    static constexpr int MetaGap = 4;
    static constexpr int MetaHeight = 16;      ///< each line of the meta line
    static constexpr int MetaSpacing = 12;     ///< between two items of the meta line
    static constexpr int ErrorGap = 2;
    static constexpr int ErrorHeight = 16;     ///< the error's sentence
    static constexpr int ErrorDetailHeight = 14; ///< the stored error text under it, in smaller type
    static constexpr int StepperGap = 8;
    static constexpr int DotSize = 16;
    static constexpr int StepTitleGap = 3;
    static constexpr int StepTitleHeight = 14;
    static constexpr int StepWidth = 104;      ///< room for the widest step title
    static constexpr int BadgeWidth = 56;
    /// The pulse grows to 1.9 times the dot; its repaint area covers that.
    static constexpr int PulseExtent = 32;

    // The compact card: the title line above one line that holds the meta line (or, with an
    // error, the error's sentence) and the stepper's dots without their titles.
    static constexpr int CompactPadding = 8;
    static constexpr int CompactPortraitSize = 40;
    static constexpr int CompactLineGap = 4;
    static constexpr int CompactLineHeight = 20;
    static constexpr int CompactStepSpacing = 24; ///< between two dots of the compact stepper

    /// The "Abgeholt" mark of an acknowledged card: its padding beside the text, its height.
    static constexpr int MarkPadding = 8;
    static constexpr int MarkHeight = 20;

    /// How much of the meta line `compute` sets: its runs and items, for painting and tool
    /// tips, or only how many lines it takes, for the size of a row. A list asks the size of
    /// every row; the line counts are kept for every order, the runs only for the cards
    /// painted lately.
    enum class MetaLine { Set, Counted };

    /// The regions of `card` drawn in `row` (the item's rectangle), full or compact as
    /// `metrics` says, and the height its row needs. A full card wraps its meta line at the
    /// width of the main column; before a view has a width nothing fits, and the card keeps
    /// a single meta line. Only the parts of `card` that OrderCard::shapeOf reads count.
    static OrderCardLayout compute(const QRect &row, const OrderCard &card, const OrderCardMetrics &metrics,
                                   MetaLine metaLine = MetaLine::Set);

    /// The height of a full row, with or without the error lines, with its meta line wrapped
    /// onto `metaLines` lines.
    static int rowHeight(bool hasError, int metaLines = 1);
    /// The width of the main column (title, meta and error lines, stepper) of a card in `row`.
    static int mainWidth(const QRect &row);

    /// The height of a compact row, with or without an error.
    static int compactRowHeight();

    /// The height of the row the card needs; the regions below lie in it when `row` is as high.
    int height = 0;
    QRect card;
    QRect portrait;
    QRect menuButton;
    QRect title;      ///< the title line, left of the badge
    QRect titleText;  ///< the part of the title line the name and numbers take: left of the mark
    QRect mark;       ///< the "Abgeholt" mark at the end of the title line; empty unless acknowledged
    QRect badge;
    QRect meta;       ///< all lines of the meta line
    /// The meta line's runs and items, relative to the top left of `meta`; none in a compact
    /// card (which draws its items on one line), for `MetaLine::Counted` and without width.
    /// Held by pointer: in an optional, GCC 12 at -O3 takes the list inside for uninitialised.
    std::shared_ptr<const MetaRowLayout> metaRow;
    QRect error;      ///< the error's sentence; empty without error
    QRect errorDetail; ///< the stored error text; empty without error and in a compact card
    std::array<QRect, WorkflowSteps::Count> stepAreas{}; ///< dot and title of each step
    std::array<QRect, WorkflowSteps::Count> dots{};
    std::array<QRect, WorkflowSteps::Count> stepTitles{}; ///< empty in a compact card
    std::array<QRect, WorkflowSteps::Count> linesBefore{}; ///< empty for the first step

    /// The area the pulse of step `step` paints in.
    QRect pulseArea(int step) const;
    /// The step whose area holds `point`, or -1.
    int stepAt(const QPoint &point) const;

private:
    OrderCardLayout() = default;
    /// The regions of a full card in `row`.
    OrderCardLayout(const QRect &row, bool hasError, int metaLines);
    /// The regions of a compact card in `row`: two lines, the stored error text and the step
    /// titles left out (their tool tips still tell them).
    static OrderCardLayout _compact(const QRect &row, bool hasError);
    /// Places the mark of an acknowledged card and what it leaves of the title line.
    void _placeMark(const OrderCard &card, const OrderCardMetrics &metrics);
};
