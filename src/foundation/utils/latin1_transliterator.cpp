#include "foundation/utils/latin1_transliterator.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

constexpr char32_t Latin1Last = 0xFF;

struct Replacement
{
    char32_t code;
    const char *latin1;
};

// Letters and signs without a decomposition, in code point order (looked up by halving). Quotes and dashes are in
// it because names typed on phones and word processors carry them (O’Brien, Meyer‑Lüdenscheid).
constexpr Replacement Replacements[] = {
    {0x0110, "D"},  {0x0111, "d"},  {0x0126, "H"},  {0x0127, "h"},  {0x0131, "i"},  {0x0141, "L"},
    {0x0142, "l"},  {0x014A, "N"},  {0x014B, "n"},  {0x0152, "OE"}, {0x0153, "oe"}, {0x0166, "T"},
    {0x0167, "t"},  {0x018F, "E"},  {0x0192, "f"},  {0x0259, "e"},  {0x1E9E, "SS"}, {0x2010, "-"},
    {0x2011, "-"},  {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2018, "'"},  {0x2019, "'"},
    {0x201A, "'"},  {0x201B, "'"},  {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""},
};

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= Latin1Last; });
}

const char *tableForm(char32_t code)
{
    const auto found = std::lower_bound(std::begin(Replacements), std::end(Replacements), code,
                                        [](const Replacement &entry, char32_t wanted) { return entry.code < wanted; });
    return found != std::end(Replacements) && found->code == code ? found->latin1 : nullptr;
}

bool isCombiningMark(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The character taken apart (compatibility decomposition, so that ligatures and wide forms
// have a base too), then put together again with as many of its marks, in their order, as
// still give Latin-1. Empty when the base itself is not Latin-1.
QString decomposedForm(char32_t code)
{
    const QString decomposed = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD);
    QString base;
    QList<char32_t> marks;
    for (const char32_t part : decomposed.toUcs4()) {
        if (isCombiningMark(part))
            marks.append(part);
        else
            base += QString::fromUcs4(&part, 1);
    }
    // A spacing accent decomposes into a blank and the accent: no letter to keep.
    if (base.trimmed().isEmpty() && !marks.isEmpty())
        return {};
    if (base.isEmpty() || !isLatin1(base))
        return {};
    for (qsizetype kept = marks.size(); kept > 0; --kept) {
        const QString composed =
            (base + QString::fromUcs4(marks.constData(), kept)).normalized(QString::NormalizationForm_C);
        if (isLatin1(composed))
            return composed;
    }
    return base;
}

} // namespace

QString Latin1Transliterator::transliterate(const QString &text)
{
    if (isLatin1(text))
        return text;
    // Composed first: a letter written as base and accent (as some systems send it) is then
    // one character, and ü stays ü.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString result;
    result.reserve(composed.size());
    for (const char32_t code : composed.toUcs4()) {
        if (code <= Latin1Last) {
            result += QChar(code);
        } else if (const char *replacement = tableForm(code)) {
            result += QLatin1String(replacement);
        } else if (isCombiningMark(code)) {
            // An accent without a letter to sit on is dropped like every other one.
        } else if (const QString decomposed = decomposedForm(code); !decomposed.isEmpty()) {
            result += decomposed;
        } else {
            result += QLatin1Char('?');
        }
    }
    return result;
}
