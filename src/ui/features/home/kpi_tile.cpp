/*
 * Builds one tile of the key figure strip and fills it from a KeyFigure. The constructor makes the
 * labels empty and gives the icon a provisional look; setFigure then replaces text, icon and
 * colours together. The getters read back from the labels, so they return what is displayed rather
 * than the original figure.
 */
#include "ui/features/home/kpi_tile.h"

#include "ui/widgets/german_number.h"
#include "ui/widgets/icon_square.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

KpiTile::KpiTile(QWidget *parent)
    : QWidget(parent)
{
    const Theme theme;
    QFont labelFont = ThemeFonts::body(theme.fontCaption - 1);
    labelFont.setWeight(QFont::DemiBold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_label = StyledLabel::create(QString(), labelFont, theme.textMuted, this);
    m_icon = new IconSquare(Icon::Info, theme.neutralSubtle, theme.accent, 28, this);
    QFont figureFont = ThemeFonts::monospace(theme.fontDisplay);
    figureFont.setWeight(QFont::DemiBold);
    m_figure = StyledLabel::create(QString(), figureFont, theme.ink, this);
    m_caption = StyledLabel::create(QString(), ThemeFonts::body(theme.fontCaption), theme.textMuted, this);

    auto *top = new QHBoxLayout;
    // The label takes the spare width, which pushes the icon to the right edge.
    top->addWidget(m_label, 1, Qt::AlignTop);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme.spacingLarge, theme.spacingLarge, theme.spacingLarge, theme.spacingLarge);
    layout->setSpacing(theme.spacingXSmall);
    layout->addLayout(top);
    layout->addWidget(m_figure);
    layout->addWidget(m_caption);
    layout->addStretch();
}

void KpiTile::setFigure(const KeyFigure &figure)
{
    // label() therefore returns the capitals, while the accessible name below keeps the original
    // spelling.
    m_label->setText(figure.label.toUpper());
    m_icon->set(figure.glyph, figure.iconBackground, figure.iconColor);
    m_figure->setText(GermanNumber::format(figure.value));
    StyledLabel::setColor(m_figure, figure.figureColor);
    m_caption->setText(figure.caption);
    // Kept in the layout while empty, so the four figures stay on one line.
    m_caption->setVisible(true);
    setAccessibleName(figure.label);
    // Read from m_figure, so its text must be set first; with no caption the separating space is
    // left out too.
    setAccessibleDescription(figure.caption.isEmpty() ? m_figure->text()
                                                      : m_figure->text() + QLatin1Char(' ') + figure.caption);
}

QString KpiTile::label() const
{
    return m_label->text();
}

QString KpiTile::figure() const
{
    return m_figure->text();
}

QString KpiTile::caption() const
{
    return m_caption->text();
}

QColor KpiTile::figureColor() const
{
    // WindowText is the palette role a QLabel draws its text in.
    return m_figure->palette().color(QPalette::WindowText);
}
