#pragma once

#include "ui/features/home/home_key_figures.h"

#include <QWidget>

class IconSquare;
class QLabel;

/// One key figure: its label in capitals, a tinted icon, the figure and its caption.
class KpiTile : public QWidget
{
    Q_OBJECT

public:
    explicit KpiTile(QWidget *parent = nullptr);

    void setFigure(const KeyFigure &figure);

    QString label() const;
    QString figure() const;
    /// Empty when the tile has none.
    QString caption() const;
    QColor figureColor() const;
    const IconSquare *icon() const { return m_icon; }

private:
    QLabel *m_label;
    IconSquare *m_icon;
    QLabel *m_figure;
    QLabel *m_caption;
};
