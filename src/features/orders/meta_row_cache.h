#pragma once

#include "features/orders/meta_row_layout.h"

#include <QCache>
#include <QFont>
#include <QString>
#include <QStringList>

/// Meta lines already set, by order key, so that a repaint or a size query does not measure
/// their texts again (a list view asks for every visible card's size on each repaint). An
/// entry is used only while the items, the fonts and the measures it was set for are the same,
/// so a changed order is set anew without anyone telling the cache. The least recently used
/// entries go first once `capacity` are kept.
class MetaRowCache
{
public:
    static constexpr int DefaultCapacity = 256;

    explicit MetaRowCache(int capacity = DefaultCapacity);

    /// The meta line of order `key`, as MetaRowLayout sets it for these arguments.
    MetaRowLayout layout(const QString &key, const QStringList &items, const QFont &labelFont, const QFont &valueFont,
                         int width, int lineHeight, int spacing) const;
    /// How many meta lines were set (measured) so far.
    int measureCount() const { return m_measures; }

private:
    struct Entry
    {
        QStringList items;
        QFont labelFont;
        QFont valueFont;
        int width;
        int lineHeight;
        int spacing;
        MetaRowLayout layout;
    };

    /// A lookup refreshes the entry's place in the order of use.
    mutable QCache<QString, Entry> m_entries;
    mutable int m_measures = 0;
};
