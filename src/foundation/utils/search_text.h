#pragma once

#include <QString>
#include <QStringList>

/// A search as staff type it: case does not matter, and umlauts and ß match as written and
/// as spelled out, so "Müller" is found by "mül", "muel" and "MUELLER". Needle and text are
/// folded alike. A needle of several words matches a text that holds every one of them.
class SearchText
{
public:
    explicit SearchText(const QString &needle = QString());

    /// Lower case, with ä, ö, ü and ß spelled out as ae, oe, ue and ss.
    static QString fold(const QString &text);

    /// No words: everything matches.
    bool isEmpty() const { return m_words.isEmpty(); }
    /// Whether `folded`, a text already passed through fold(), holds every word.
    bool matchesFolded(const QString &folded) const;
    bool matches(const QString &text) const { return isEmpty() || matchesFolded(fold(text)); }

private:
    QStringList m_words;
};
