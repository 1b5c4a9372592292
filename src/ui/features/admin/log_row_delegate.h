#pragma once

#include <QStyledItemDelegate>

/// Draws the rows of the log viewer as the model gives them, each row `lineHeight` times
/// as tall as a line of its font, so the entries read like the spaced lines of a log.
class LogRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit LogRowDelegate(qreal lineHeight, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    qreal m_lineHeight;
};
