#include "ui/widgets/drop_down.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

DropDown::DropDown(QWidget *parent)
    : QComboBox(parent)
{
    const Theme theme;
    setFixedHeight(theme.controlHeight);
    // The stock delegate of a combo box draws its entries as menu items and ignores the
    // stylesheet's item rules; the styled one follows them.
    setItemDelegate(new QStyledItemDelegate(this));
    QWidget *popup = view()->window();
    popup->setWindowFlag(Qt::FramelessWindowHint);
    popup->setWindowFlag(Qt::NoDropShadowWindowHint);
    // The corners outside the rounded card show what lies beneath; the list draws on the
    // card without a frame or a background of its own.
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->installEventFilter(this);
    view()->setFrameShape(QFrame::NoFrame);
    view()->viewport()->setAutoFillBackground(false);
}

QRect DropDown::chevronRect() const
{
    const int room = Theme().controlHeight;
    const QRect area(width() - room, 0, room, height());
    return QRect(area.center().x() - ChevronSize / 2 + 1, area.center().y() - ChevronSize / 2 + 1, ChevronSize,
                 ChevronSize);
}

bool DropDown::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || watched != view()->window())
        return QComboBox::eventFilter(watched, event);
    const Theme theme;
    auto *popup = static_cast<QWidget *>(watched);
    QPainter painter(popup);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen inside, so the border stays crisp.
    const QRectF card = QRectF(popup->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.stroke, 1));
    painter.setBrush(theme.card);
    painter.drawRoundedRect(card, theme.radiusMedium - 0.5, theme.radiusMedium - 0.5);
    return true;
}

void DropDown::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    const Theme theme;
    QPainter painter(this);
    Icons::paint(painter, chevronRect(), Icon::ExpandMore, isEnabled() ? theme.textMuted : theme.textDisabled);
}
