#pragma once

#include "ui/widgets/focus_return.h"
#include "ui/widgets/icon.h"

#include <QColor>
#include <QPushButton>

#include <functional>
#include <optional>

class QLabel;
class ProgressRing;

/// A push button showing a 14 px icon, an 8 px gap and a label. While busy a small progress
/// ring takes the icon's place and the button cannot be pressed; a button without an action
/// cannot be pressed either, so a screen never shows a button that does nothing.
class IconLabelButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr int IconSize = 14;
    static constexpr int Gap = 8;

    IconLabelButton(Icon glyph, const QString &label, QWidget *parent = nullptr);

    QString label() const;
    void setLabel(const QString &label);
    void setGlyph(Icon glyph);
    /// The colour of the label and the icon; without one both use the palette's button text.
    void setLabelColor(const QColor &color);
    std::optional<QColor> labelColor() const;
    /// Runs on every click; an empty function leaves the button disabled.
    void setAction(std::function<void()> action);
    void setBusy(bool busy);
    bool isBusy() const;

    QLabel *iconLabel() const;
    QLabel *textLabel() const;
    ProgressRing *progressRing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void _updateEnabled();
    void _updateColors();
    void _updateIcon();
    QColor _foreground() const;

    Icon m_glyph;
    std::optional<QColor> m_labelColor;
    std::function<void()> m_action;
    bool m_busy = false;
    FocusReturn m_focusReturn;
    QLabel *m_icon;
    ProgressRing *m_ring;
    QLabel *m_text;
};
