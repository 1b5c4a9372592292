#pragma once

#include <QObject>

/// Which page the shell shows: one application-wide number, 0 at first. The shell marks
/// the selected navigation entry from it and sets it when the user picks an entry; other
/// screens set it to switch pages (the dashboard's cards open the orders and systems).
class NavigationIndex : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int value() const { return m_value; }
    /// Emits `changed` when the value differs.
    void setValue(int value);

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};
