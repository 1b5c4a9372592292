/*
 * Paints a state label as a pill sized to its text. The constructor fixes the font, from which
 * sizeHint and paintEvent then work.
 */
#include "ui/features/home/state_badge.h"

#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QPainter>

namespace {

constexpr int PaddingX = 8;
constexpr int PaddingY = 3;

} // namespace

StateBadge::StateBadge(StateVisual visual, QWidget *parent)
    : QWidget(parent)
    , m_visual(std::move(visual))
    , m_text(m_visual.label.toUpper())
{
    QFont font = ThemeFonts::body(Theme().fontCaption - 1);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_visual.label);
}

QSize StateBadge::sizeHint() const
{
    // Padding counts on both sides: a text 40 wide and 14 high gives 56 by 20.
    return {fontMetrics().horizontalAdvance(m_text) + 2 * PaddingX, fontMetrics().height() + 2 * PaddingY};
}

void StateBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_visual.background);
    // Half the height as radius makes the ends semicircles, 10 for a badge 20 high.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(m_visual.foreground);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
