#pragma once

#include "foundation/platform/blocking_io.h"

#include <QColor>
#include <QListView>

#include <chrono>
#include <optional>

class OrderCardDelegate;
class PatientsListModel;
class StepPulse;

/// The list of order cards: a list view over a PatientsListModel painted by an
/// OrderCardDelegate. Arrow keys move the current row; Space taps it (Shift and Ctrl as held)
/// and the Menu key opens its menu. The stepper pulse runs only while a visible row pulses,
/// the view is shown and its window is not minimised, and repaints only those dots.
class OrderListView : public QListView
{
    Q_OBJECT

public:
    /// `io` decodes the cards' portraits.
    OrderListView(PatientsListModel *model, std::chrono::milliseconds pulsePeriod, BlockingIo io = BlockingIo(),
                  QWidget *parent = nullptr);

    OrderCardDelegate *cardDelegate() const { return m_delegate; }
    /// Draws the cards compact, each on two lines, or in full; the rows are laid out again.
    void setCompact(bool compact);
    bool isPulsing() const;
    /// Global position of the bottom right of the menu button of `row`; its menu opens there.
    QPoint menuPosition(int row) const;

Q_SIGNALS:
    void tapped(int row, Qt::KeyboardModifiers modifiers);
    void menuRequested(int row, QPoint globalPosition);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// Shades the menu button under `position` (viewport coordinates), none when it is over
    /// no button; repaints only the buttons whose shade changes.
    void _trackMenuHover(const std::optional<QPoint> &position);
    QRect _menuButtonOf(const QModelIndex &index) const;
    /// Repaints the card of the order with this key, if it is listed.
    void _repaintOrder(const QString &key);
    /// Starts or stops the pulse by what is visible now.
    void _updatePulse();
    /// Repaints the pulsing dots in view; returns whether there were any.
    bool _repaintPulses();
    template <typename Visit>
    void _forEachVisiblePulse(Visit visit) const;

    PatientsListModel *m_model;
    StepPulse *m_pulse;
    OrderCardDelegate *m_delegate;
    QColor m_background;
    QWidget *m_watchedWindow = nullptr;
};
