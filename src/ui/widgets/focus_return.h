#pragma once

#include <QPointer>
#include <QWidget>

/// Gives the focus back to a control that lost it only because it was disabled for a while
/// (a button busy with what it started), unless the user has put the focus elsewhere
/// meanwhile. One instance serves a group of controls that are enabled and disabled together.
class FocusReturn
{
public:
    /// Use instead of `widget->setEnabled(enabled)`.
    void setEnabled(QWidget *widget, bool enabled);

private:
    /// The control that had the focus when it was disabled.
    QPointer<QWidget> m_owner;
    /// Where Qt put the focus then.
    QPointer<QWidget> m_movedTo;
};
