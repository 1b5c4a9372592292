#pragma once

#include "workflow/reachability.h"

#include <QWidget>

#include <optional>

class QLabel;
class StatusDot;

/// An imaging system's reachability on one line: a green dot with "Erreichbar", or a red dot
/// with "Nicht erreichbar seit HH:MM" and the reason as tool tip and accessible description.
/// Before the first check only a grey dot shows. Setting an equal state changes nothing.
class ReachabilityLine : public QWidget
{
    Q_OBJECT

public:
    explicit ReachabilityLine(QWidget *parent = nullptr);

    void setState(const std::optional<Reachability> &state);
    const std::optional<Reachability> &state() const { return m_state; }

    QString text() const;
    QColor dotColor() const;

private:
    void _show();

    std::optional<Reachability> m_state;
    StatusDot *m_dot;
    QLabel *m_label;
};
