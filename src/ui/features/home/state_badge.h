/*
 * Declares a self-painted widget that keeps the visual it was given and the capitalised text it
 * draws.
 */
#pragma once

#include "ui/features/home/state_visual.h"

#include <QWidget>

/// A pill with an order's state label in capitals.
class StateBadge : public QWidget
{
    Q_OBJECT

public:
    explicit StateBadge(StateVisual visual, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    const StateVisual &visual() const { return m_visual; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Declared before m_text, which the constructor builds from it.
    StateVisual m_visual;
    QString m_text;
};
