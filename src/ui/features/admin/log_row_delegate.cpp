/*
 * Makes each row at least a set multiple of its font's line height, using the font the model gives
 * for the row and otherwise the view's.
 */
#include "ui/features/admin/log_row_delegate.h"

#include <QFontMetricsF>

#include <cmath>

LogRowDelegate::LogRowDelegate(qreal lineHeight, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_lineHeight(lineHeight)
{
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QFont font = option.font;
    if (const QVariant own = index.data(Qt::FontRole); own.isValid())
        font = qvariant_cast<QFont>(own);
    const int height = static_cast<int>(std::ceil(QFontMetricsF(font).height() * m_lineHeight));
    // The style's own hint stays the lower bound.
    size.setHeight(qMax(size.height(), height));
    return size;
}
