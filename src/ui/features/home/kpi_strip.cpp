/*
 * Lays out four tiles side by side and fills them by position from the key figures derived from a
 * summary.
 */
#include "ui/features/home/kpi_strip.h"

#include "ui/widgets/theme.h"
#include "ui/features/home/home_key_figures.h"
#include "ui/features/home/kpi_tile.h"

#include <QHBoxLayout>

KpiStrip::KpiStrip(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("KpiStrip"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setAccessibleName(QStringLiteral("Kennzahlen"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // A divider goes before each tile but the first, so four tiles get three lines; the equal
    // stretch shares out the width.
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame(this);
            line->setObjectName(QStringLiteral("Divider"));
            line->setFixedWidth(1);
            layout->addWidget(line);
        }
        m_tiles[i] = new KpiTile(this);
        layout->addWidget(m_tiles[i], 1);
    }
}

void KpiStrip::setSummary(const HomeSummary &summary)
{
    // Figure i goes to tile i, so both arrays need the same length.
    const std::array<KeyFigure, 4> figures = HomeKeyFigures::of(summary, Theme());
    for (size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setFigure(figures[i]);
}
