/*
 * Keeps a fixed-size square tool button's icon in step with its glyph and enabled state. The icon
 * is built with its colour already chosen, so a new glyph or an enabled change has to build it
 * again through _updateIcon.
 */
#include "ui/widgets/icon_button.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QEvent>

IconButton::IconButton(Icon glyph, QWidget *parent)
    : QToolButton(parent)
    , m_glyph(glyph)
{
    const Theme theme;
    setFixedSize(theme.controlHeight, theme.controlHeight);
    setIconSize(QSize(GlyphSize, GlyphSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::StrongFocus);
    _updateIcon();
}

void IconButton::setGlyph(Icon glyph)
{
    m_glyph = glyph;
    _updateIcon();
}

void IconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        _updateIcon();
}

void IconButton::_updateIcon()
{
    const Theme theme;
    setIcon(Icons::icon(m_glyph, isEnabled() ? theme.text : theme.textDisabled));
}
