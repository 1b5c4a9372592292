/*
 * Derives each font of the card from the view's font, changing size and weight and keeping the
 * rest, such as the family.
 */
#include "ui/features/orders/order_card_metrics.h"

#include "ui/widgets/theme.h"

namespace {

// Works on a copy, so the view's font stays as it is. The pixel size replaces whatever size the
// base had, in points or pixels, which fits the layout's fixed pixel heights.
QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

OrderCardMetrics::OrderCardMetrics(const QFont &base, bool compact, const MetaRowCache &metaRows)
    : m_base(base)
    , m_compact(compact)
    , m_metaRows(metaRows)
{
}

QFont OrderCardMetrics::titleFont() const
{
    return sized(m_base, Theme().fontBody, QFont::DemiBold);
}

QFont OrderCardMetrics::captionFont() const
{
    return sized(m_base, Theme().fontCaption);
}

QFont OrderCardMetrics::valueFont() const
{
    return sized(m_base, Theme().fontCaption, QFont::DemiBold);
}

QFont OrderCardMetrics::errorDetailFont() const
{
    return sized(m_base, Theme().fontErrorDetail);
}

QFont OrderCardMetrics::markFont() const
{
    return sized(m_base, Theme().fontCaption, QFont::DemiBold);
}
