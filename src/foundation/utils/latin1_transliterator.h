#pragma once

#include <QString>

/// The nearest ISO 8859-1 form of a text, for files that hold one byte per character (the
/// VDDS exchange files). Latin-1 characters stay as they are. Any other character is taken
/// apart into its base letter and accents: the base keeps those accents with which it is
/// still a Latin-1 letter (ǘ gives ü) and loses the rest (ş gives s). Letters that cannot be
/// taken apart come from a small table (ı i, ł l, đ d, œ oe, typographic quotes and dashes);
/// a character with no such form becomes "?", one per character, also outside the basic
/// multilingual plane.
class Latin1Transliterator
{
public:
    Latin1Transliterator() = delete;

    /// The text with every character in U+0000 … U+00FF; the text itself when it is so
    /// already.
    static QString transliterate(const QString &text);
};
