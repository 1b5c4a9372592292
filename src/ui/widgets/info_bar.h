#pragma once

#include "ui/widgets/theme.h"

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

/// A full-width bar that reports one event: an icon and a bold title by severity, the text
/// (selectable, so staff can copy an error; beside the title, or below a long one), optionally
/// a detail under it in smaller type, and optionally a close button.
class InfoBar : public QFrame
{
    Q_OBJECT

public:
    InfoBar(Theme::Severity severity, const QString &title, const QString &text, bool closable,
            QWidget *parent = nullptr);

    Theme::Severity severity() const { return m_severity; }
    QString title() const;
    QString text() const;
    /// Adds a line under the text in smaller, muted type, selectable like the text (an error's
    /// stored text under its sentence); an empty detail removes it.
    void setDetail(const QString &detail);
    /// Empty until a detail is set.
    QString detail() const;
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
    QLabel *m_detail = nullptr;
    QVBoxLayout *m_texts = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_action = nullptr;
    bool m_stacked = false;
};
