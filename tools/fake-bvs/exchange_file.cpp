/*
 * Turns the bytes of an exchange file into ordered sections of key and value pairs, and back
 * again. Lookups and edits go through find, which returns the first section whose name matches
 * regardless of case. Edits happen in place or at the end, so untouched entries keep their order.
 */
#include "exchange_file.h"

#include <QByteArray>
#include <QStringList>

ExchangeFile ExchangeFile::parse(const QByteArray &bytes)
{
    ExchangeFile file;
    const QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Blank lines and comments are not stored, so toBytes does not write them back.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            file.m_sections.append({line.sliced(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Splits at the first equals sign: "A=B=C" gives key A and value "B=C". Lines without a
        // key, or before the first section, are dropped.
        if (equals > 0 && !file.m_sections.isEmpty())
            file.m_sections.last().entries.append({line.first(equals).trimmed(), line.sliced(equals + 1).trimmed()});
    }
    return file;
}

QByteArray ExchangeFile::toBytes() const
{
    QString text;
    for (const Section &section : m_sections) {
        text += QLatin1Char('[') + section.name + QLatin1String("]\r\n");
        for (const auto &[key, value] : section.entries)
            text += key + QLatin1Char('=') + value + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    return text.toLatin1();
}

QString ExchangeFile::firstSection() const
{
    return m_sections.isEmpty() ? QString() : m_sections.first().name.toUpper();
}

// An entry "KEY=" yields an empty string; nullopt means that the section or key is absent.
std::optional<QString> ExchangeFile::value(const QString &section, const QString &key) const
{
    if (const Section *found = find(section)) {
        for (const auto &[name, value] : found->entries) {
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value;
        }
    }
    return std::nullopt;
}

void ExchangeFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *found = find(section);
    if (!found) {
        m_sections.append({section, {}});
        // The pointer is taken after the append, which may move the list's elements.
        found = &m_sections.last();
    }
    for (auto &[name, existing] : found->entries) {
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            // Replaces only the first match and keeps the key's existing spelling and place.
            existing = value;
            return;
        }
    }
    found->entries.append({key, value});
}

void ExchangeFile::removeKey(const QString &section, const QString &key)
{
    if (Section *found = find(section)) {
        // Removes duplicates of the key too, whereas setValue changes only the first.
        found->entries.removeIf([&key](const auto &entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
    }
}

void ExchangeFile::removeSection(const QString &section)
{
    m_sections.removeIf([&section](const Section &s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
}

ExchangeFile::Section *ExchangeFile::find(const QString &section)
{
    for (Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const ExchangeFile::Section *ExchangeFile::find(const QString &section) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}
