#pragma once

#include <QString>

/// A text from outside (a name, a note, an error text) cut to what one line of the window
/// can ever show, before it is measured, elided or laid out: those cost time in the whole
/// length of the text, and an order stored with a name of 100,000 characters would hold the
/// window up on every redraw of the orders.
class BoundedText
{
public:
    BoundedText() = delete;

    /// More characters than the widest screen shows on two lines, even in the narrowest
    /// glyphs (about 3 px for an "i" of the body font).
    static constexpr qsizetype MaximumLength = 2000;

    /// `text` itself when it has at most `MaximumLength` characters; else its first ones
    /// (a surrogate pair kept whole) and "…", so that the text still reads as cut where it
    /// all fits.
    static QString cut(const QString &text);
};
