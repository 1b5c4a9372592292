#pragma once

#include "core/widgets/theme.h"

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

/// A full-width bar that reports one event: an icon and a bold title by severity, the text
/// (selectable, so staff can copy an error; beside the title, or below a long one), and
/// optionally a close button.
class InfoBar : public QFrame
{
    Q_OBJECT

public:
    InfoBar(Theme::Severity severity, const QString &title, const QString &text, bool closable,
            QWidget *parent = nullptr);

    Theme::Severity severity() const { return m_severity; }
    QString title() const;
    QString text() const;
    /// None when the bar cannot be closed.
    QToolButton *closeButton() const { return m_close; }
    /// Adds a button after the text (before the close button) that runs `action`.
    void setAction(const QString &label, std::function<void()> action);
    /// None until an action is set.
    QPushButton *actionButton() const { return m_action; }
    /// Whether the text stands below the title (a long title) rather than beside it.
    bool isStacked() const { return m_stacked; }

Q_SIGNALS:
    void closeRequested();

private:
    Theme::Severity m_severity;
    QLabel *m_title;
    QLabel *m_text;
    QToolButton *m_close = nullptr;
    QPushButton *m_action = nullptr;
    bool m_stacked = false;
};
