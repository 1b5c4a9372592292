#pragma once

#include <QObject>

/// Installed on the application: Enter presses the focused push or tool button, as Space
/// already does. Qt leaves Enter to a dialog's default button, so without it a button
/// reached with Tab outside a dialog could be pressed only with Space. Check boxes and
/// switches keep Enter for the page.
class EnterPressesButton : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
