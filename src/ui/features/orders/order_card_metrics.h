#pragma once

#include <QFont>

class MetaRowCache;

/// What an order card is measured with: the fonts of its texts, made from the view's font,
/// its density and the meta lines already set. The layout measures with these fonts and the
/// delegate draws with them, so what is measured is what is drawn.
class OrderCardMetrics
{
public:
    /// `metaRows` keeps the meta lines set so far; it must outlive the metrics.
    OrderCardMetrics(const QFont &base, bool compact, const MetaRowCache &metaRows);

    const QFont &base() const { return m_base; }
    bool isCompact() const { return m_compact; }
    const MetaRowCache &metaRows() const { return m_metaRows; }

    /// The name on the title line.
    QFont titleFont() const;
    /// The numbers after the name, the meta line's labels, the error's sentence.
    QFont captionFont() const;
    /// The emphasised part of a meta item.
    QFont valueFont() const;
    /// The stored error text under its sentence.
    QFont errorDetailFont() const;
    /// The "Abgeholt" mark, in the caption's size.
    QFont markFont() const;

private:
    QFont m_base;
    bool m_compact;
    const MetaRowCache &m_metaRows;
};
