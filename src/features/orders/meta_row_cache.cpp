/*
 * Returns the stored meta line while everything it was set for still matches, and otherwise
 * measures it anew and replaces the entry under that key.
 */
#include "features/orders/meta_row_cache.h"

MetaRowCache::MetaRowCache(int capacity)
    : m_entries(capacity)
{
}

MetaRowLayout MetaRowCache::layout(const QString &key, const QStringList &items, const QFont &labelFont,
                                   const QFont &valueFont, int width, int lineHeight, int spacing) const
{
    if (const Entry *entry = m_entries.object(key)) {
        if (entry->width == width && entry->lineHeight == lineHeight && entry->spacing == spacing
            && entry->items == items && entry->labelFont == labelFont && entry->valueFont == valueFont)
            return entry->layout;
    }
    ++m_measures;
    MetaRowLayout layout(items, labelFont, valueFont, width, lineHeight, spacing);
    // The cache owns the entry and may delete it, so the local copy is returned.
    m_entries.insert(key, new Entry{items, labelFont, valueFont, width, lineHeight, spacing, layout});
    return layout;
}
