#pragma once

#include "ui/features/orders/meta_row_layout.h"
#include "ui/features/orders/text_widths.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

/// Meta lines already set, by order key, so that a repaint or a size query does not measure
/// their texts again (a list view asks for the size of every card when it lays out and for
/// every visible one on each repaint). An answer is reused only while the items, the fonts
/// and the measures it was found for are the same, so a changed order is set anew without
/// anyone telling the cache.
///
/// Two kinds are kept: the line count of every order asked for (a few bytes each, forgotten by
/// `retain`), and whole layouts for painting, of which the `capacity` most recently used stay.
class MetaRowCache
{
public:
    static constexpr int DefaultCapacity = 256;

    explicit MetaRowCache(int capacity = DefaultCapacity);

    /// The meta line of order `key`, as MetaRowLayout sets it for these arguments.
    MetaRowLayout layout(const QString &key, const QStringList &items, const QFont &labelFont, const QFont &valueFont,
                         int width, int lineHeight, int spacing) const;
    /// How many lines that meta line takes.
    int lineCount(const QString &key, const QStringList &items, const QFont &labelFont, const QFont &valueFont,
                  int width, int lineHeight, int spacing) const;
    /// Forgets the line counts of orders not in `keys`.
    void retain(const QSet<QString> &keys);
    /// How many meta lines were set (measured) so far.
    int measureCount() const { return m_measures; }

private:
    struct Layout
    {
        size_t inputs;
        MetaRowLayout layout;
    };
    struct Lines
    {
        size_t inputs;
        int count;
    };

    static size_t _inputs(const QStringList &items, const QFont &labelFont, const QFont &valueFont, int width,
                          int lineHeight, int spacing);

    /// A lookup refreshes the entry's place in the order of use.
    mutable QCache<QString, Layout> m_layouts;
    mutable QHash<QString, Lines> m_lines;
    mutable TextWidths m_widths;
    mutable int m_measures = 0;
};
