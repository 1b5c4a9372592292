/*
 * Paints the banner of the home page and fills its labels. The constructor lays out empty labels,
 * and setContent writes all of them from one point in time and one summary, with the wording and
 * the dot's colour coming from HomeTexts. Nothing here runs a timer, so the clock moves only when
 * setContent is called again. The getters read back what the widgets hold.
 */
#include "ui/features/home/home_hero.h"

#include "ui/widgets/status_dot.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/theme_fonts.h"
#include "ui/features/home/home_summary.h"
#include "ui/features/home/home_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// The colour is a copy, so the theme's own stays as it is. An alpha of 0.72 lets 28 percent of the
// gradient show through the text.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

HomeHero::HomeHero(QWidget *parent)
    : QWidget(parent)
{
    const Theme theme;
    QFont dateFont = weighted(ThemeFonts::body(theme.fontCaption), QFont::DemiBold);
    dateFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    m_date = StyledLabel::create(QString(), dateFont, theme.highlight, this);
    m_greeting = StyledLabel::create(QString(), weighted(ThemeFonts::body(theme.fontHeroGreeting), QFont::DemiBold), theme.textOnAccent, this);
    m_message = StyledLabel::create(QString(), ThemeFonts::body(theme.fontBody), withAlpha(theme.textOnAccent, 0.72), this);
    m_message->setWordWrap(true);
    m_clock = StyledLabel::create(QString(), weighted(ThemeFonts::monospace(theme.fontHeroClock), QFont::DemiBold), theme.textOnAccent, this);
    m_clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_systems = StyledLabel::create(QString(), ThemeFonts::body(theme.fontCaption), withAlpha(theme.textOnAccent, 0.72), this);
    m_dot = new StatusDot(theme.inactive, 8, this);

    auto *left = new QVBoxLayout;
    left->setSpacing(theme.spacingXSmall);
    left->addWidget(m_date);
    left->addWidget(m_greeting);
    left->addWidget(m_message);

    auto *systems = new QHBoxLayout;
    systems->setSpacing(theme.spacingSmall);
    // Pushes the dot and its line to the right edge, beneath the right-aligned clock.
    systems->addStretch();
    systems->addWidget(m_dot, 0, Qt::AlignVCenter);
    systems->addWidget(m_systems);
    auto *right = new QVBoxLayout;
    right->setSpacing(theme.spacingXSmall);
    right->addWidget(m_clock);
    right->addLayout(systems);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(28, theme.spacingXLarge, 28, theme.spacingXLarge);
    layout->setSpacing(theme.spacingXLarge);
    // The left column takes all spare width, which gives the wrapping message its room; the right
    // one gets only what it needs.
    layout->addLayout(left, 1);
    layout->addLayout(right);
}

void HomeHero::setContent(const QDateTime &now, const HomeSummary &summary)
{
    const Theme theme;
    // Date, greeting and clock all use this one local time, so they agree: 23:30 UTC at two hours
    // ahead is 01:30 on the next day in all three.
    const QDateTime local = now.toLocalTime();
    m_date->setText(HomeTexts::dateLine(local.date()).toUpper());
    m_greeting->setText(HomeTexts::greeting(local.time()));
    m_message->setText(HomeTexts::statusMessage(summary));
    m_clock->setText(HomeTexts::clock(local.time()));
    m_systems->setText(HomeTexts::systemsLine(static_cast<int>(summary.visibleSystems.size())));
    m_dot->setColor(HomeTexts::systemsDot(summary, theme));
    // Read back from the labels, so these lines must follow the setText calls.
    setAccessibleName(m_greeting->text());
    setAccessibleDescription(m_message->text());
}

// Returns the line in capitals, as setContent stored it.
QString HomeHero::dateLine() const
{
    return m_date->text();
}

QString HomeHero::greeting() const
{
    return m_greeting->text();
}

QString HomeHero::message() const
{
    return m_message->text();
}

QString HomeHero::clock() const
{
    return m_clock->text();
}

QString HomeHero::systemsLine() const
{
    return m_systems->text();
}

QColor HomeHero::systemsDot() const
{
    return m_dot->color();
}

void HomeHero::paintEvent(QPaintEvent *)
{
    const Theme theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Built anew from the current rectangle at each paint, so the gradient runs from corner to
    // corner at any size and reaches inkMid at 55 percent of the way.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, theme.ink);
    gradient.setColorAt(0.55, theme.inkMid);
    gradient.setColorAt(1.0, theme.accent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), theme.radiusLarge + 2, theme.radiusLarge + 2);
}
