#pragma once

#include <QFrame>

#include <array>

class KpiTile;
struct HomeSummary;

/// The four key figures in one framed box, separated by thin lines.
class KpiStrip : public QFrame
{
    Q_OBJECT

public:
    explicit KpiStrip(QWidget *parent = nullptr);

    void setSummary(const HomeSummary &summary);
    KpiTile *tile(int position) const { return m_tiles.at(static_cast<size_t>(position)); }

private:
    std::array<KpiTile *, 4> m_tiles{};
};
