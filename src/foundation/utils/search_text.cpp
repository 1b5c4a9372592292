#include "foundation/utils/search_text.h"

SearchText::SearchText(const QString &needle)
    : m_words(fold(needle).split(QLatin1Char(' '), Qt::SkipEmptyParts))
{
}

QString SearchText::fold(const QString &text)
{
    // Composed first: a name typed on a Mac or pasted from a PDF may carry ü as u and a
    // combining diaeresis.
    const QString lower = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    QString folded;
    folded.reserve(lower.size() + 4);
    for (const QChar c : lower) {
        switch (c.unicode()) {
        case u'ä':
            folded += QLatin1String("ae");
            break;
        case u'ö':
            folded += QLatin1String("oe");
            break;
        case u'ü':
            folded += QLatin1String("ue");
            break;
        case u'ß':
            folded += QLatin1String("ss");
            break;
        default:
            // Tabs and line breaks separate words as a space does.
            folded += c.isSpace() ? QChar(u' ') : c;
        }
    }
    return folded;
}

bool SearchText::matchesFolded(const QString &folded) const
{
    for (const QString &word : m_words) {
        if (!folded.contains(word))
            return false;
    }
    return true;
}
