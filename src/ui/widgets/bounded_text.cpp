/*
 * Shortens over-long text before display.
 */
#include "ui/widgets/bounded_text.h"

QString BoundedText::cut(const QString &text)
{
    if (text.size() <= MaximumLength)
        return text;
    // A high surrogate at index 1999 would lose its partner, so only 1999 units stay.
    qsizetype kept = MaximumLength;
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("…");
}
