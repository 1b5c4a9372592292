/*
 * A layout or a line count is reused when the hash of its arguments equals the one stored under
 * the order's key; otherwise the texts are measured. A miss in `lineCount` goes through `layout`,
 * which fills both stores, so a count stays available after its layout has been evicted.
 */
#include "ui/features/orders/meta_row_cache.h"

MetaRowCache::MetaRowCache(int capacity)
    : m_layouts(capacity)
{
}

MetaRowLayout MetaRowCache::layout(const QString &key, const QStringList &items, const QFont &labelFont,
                                   const QFont &valueFont, int width, int lineHeight, int spacing) const
{
    const size_t inputs = _inputs(items, labelFont, valueFont, width, lineHeight, spacing);
    if (const Layout *entry = m_layouts.object(key); entry && entry->inputs == inputs)
        return entry->layout;
    ++m_measures;
    MetaRowLayout layout(items, labelFont, valueFont, width, lineHeight, spacing, &m_widths);
    // QCache owns the entry and deletes it at once if the capacity is 0, so the local copy is what
    // gets returned.
    m_layouts.insert(key, new Layout{inputs, layout});
    m_lines.insert(key, {inputs, layout.lineCount()});
    return layout;
}

int MetaRowCache::lineCount(const QString &key, const QStringList &items, const QFont &labelFont,
                            const QFont &valueFont, int width, int lineHeight, int spacing) const
{
    const size_t inputs = _inputs(items, labelFont, valueFont, width, lineHeight, spacing);
    const auto found = m_lines.constFind(key);
    if (found != m_lines.constEnd() && found->inputs == inputs)
        return found->count;
    return layout(key, items, labelFont, valueFont, width, lineHeight, spacing).lineCount();
}

void MetaRowCache::retain(const QSet<QString> &keys)
{
    // `erase` already yields the next entry, so the iterator advances by itself only past a kept
    // one. Layouts are left to eviction.
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = m_lines.erase(it);
    }
}

size_t MetaRowCache::_inputs(const QStringList &items, const QFont &labelFont, const QFont &valueFont, int width,
                             int lineHeight, int spacing)
{
    return qHashMulti(0, items, labelFont, valueFont, width, lineHeight, spacing);
}
