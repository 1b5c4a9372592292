#pragma once

#include "ui/widgets/theme.h"
#include "ui/features/orders/meta_row_cache.h"
#include "ui/features/orders/portrait_cache.h"
#include "ui/features/orders/pulse_rings.h"
#include "ui/features/orders/workflow_steps.h"

#include <QRegion>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>
#include <utility>

class OrderCardLayout;
class OrderCardMetrics;
class StepPulse;
struct OrderCard;

/// Paints the rows of a list of orders as order cards, each read through the roles of
/// OrderCard: frame, portrait or initials, title line with creation badge, meta line, error
/// lines (the staff sentence above the stored text), workflow stepper and menu button. The
/// card of an order the PVS has acknowledged is dimmed and marked "Abgeholt". Every text is
/// drawn on one line; the meta line wraps its items onto more lines and the card grows with
/// it. Painting, the size hint and the hit tests take their regions from one layout
/// (OrderCardLayout::compute). A click on the menu button asks for the card's menu, a click
/// elsewhere is a tap; hovering a step shows its tool tip, hovering the error lines the
/// stored text, hovering another cut text the whole text.
class OrderCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    /// `pulse` gives the phase of the current step's pulse; it must outlive the delegate.
    /// `io` decodes the portraits off the window thread.
    explicit OrderCardDelegate(const StepPulse *pulse, BlockingIo io = BlockingIo(), QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    /// The regions of `card` drawn in `rect`, in the delegate's density, as painting, the
    /// size hint and the hit tests find them; `base` is the view's font, from which the card's
    /// fonts are made (the meta line's wrapping depends on them). The meta line is taken from
    /// the delegate's cache when it is set already.
    OrderCardLayout cardLayout(const QRect &rect, const QFont &base, const OrderCard &card) const;
    const MetaRowCache &metaRows() const { return m_metaRows; }
    /// Whether the cards are drawn compact, each on two lines; the view lays its rows out
    /// again after a change.
    void setCompact(bool compact) { m_compact = compact; }
    bool isCompact() const { return m_compact; }
    /// The part of the view being repainted (viewport coordinates), so a paint that only
    /// refreshes the pulse skips the texts; an empty region means everything.
    void setDirtyRegion(const QRegion &region) { m_dirty = region; }
    /// The card whose menu button the mouse is over, or an invalid index; its button is shaded.
    void setHoveredMenu(const QPersistentModelIndex &index) { m_hoveredMenu = index; }
    const QPersistentModelIndex &hoveredMenu() const { return m_hoveredMenu; }
    /// Forgets what it keeps of orders no longer listed (decoded portraits, meta lines).
    void retainOrders(const QSet<QString> &keys);

Q_SIGNALS:
    /// A tap on the card in `row` with the keys held at that moment.
    void tapped(int row, Qt::KeyboardModifiers modifiers);
    /// The card's menu button was clicked; `globalPosition` is the button's bottom right.
    void menuRequested(int row, QPoint globalPosition);
    /// The portrait of the order with this key is decoded: its card wants a repaint.
    void portraitDecoded(const QString &key);

private:
    OrderCardMetrics _metrics(const QFont &base) const;
    void _paintFrame(QPainter &painter, const OrderCardLayout &layout, bool selected,
                     const QStyleOptionViewItem &option) const;
    void _paintPortrait(QPainter &painter, const QRect &box, const OrderCard &card) const;
    void _paintTitle(QPainter &painter, const OrderCardLayout &layout, const OrderCard &card,
                     const OrderCardMetrics &metrics) const;
    void _paintMeta(QPainter &painter, const OrderCardLayout &layout, const OrderCard &card,
                    const OrderCardMetrics &metrics) const;
    void _paintMark(QPainter &painter, const QRect &area, const OrderCardMetrics &metrics) const;
    /// The whole text of the cut text under `point` (title or meta item) and the region it
    /// is drawn in; an empty text when nothing there is cut.
    static std::pair<QString, QRect> _cutTextAt(const OrderCardLayout &layout, const OrderCard &card,
                                                const OrderCardMetrics &metrics, const QPoint &point);
    void _paintStepper(QPainter &painter, const OrderCardLayout &layout, const OrderCard &card) const;
    void _paintMenuButton(QPainter &painter, const QRect &area, const QModelIndex &index) const;
    QColor _lookColor(WorkflowSteps::Look look) const;
    bool _isDirty(const QRect &area) const { return m_dirty.isEmpty() || m_dirty.intersects(area); }

    const StepPulse *m_pulse;
    QRegion m_dirty;
    Theme m_theme;
    /// A paint starts the decodes; the cache is not part of the look.
    PortraitCache *m_portraits;
    MetaRowCache m_metaRows;
    /// The step titles laid out once, plain and (for the current step) emphasised: the
    /// current title lies under the pulse and is drawn again on every frame.
    mutable std::array<QStaticText, 2 * WorkflowSteps::Count> m_stepTitles;
    PulseRings m_rings;
    QPersistentModelIndex m_hoveredMenu;
    bool m_compact = false;
};
