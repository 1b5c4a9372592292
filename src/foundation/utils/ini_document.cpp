/*
 * Keeps sections and their entries in lists and finds both by linear, case-sensitive comparison,
 * so insertion order is preserved. Lookups go through findSection, which reports a missing section
 * as null, while addSection and setValue go through sectionFor, which creates it. As both check
 * before appending, section names stay unique within a document and keys within their section.
 */
#include "foundation/utils/ini_document.h"

#include <algorithm>

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

bool IniDocument::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

void IniDocument::addSection(const QString &section)
{
    sectionFor(section);
}

IniDocument::Entries IniDocument::entries(const QString &section) const
{
    const Section *found = findSection(section);
    return found ? found->entries : Entries{};
}

// A key stored with an empty value still gives a filled optional, which sets it apart from a
// missing key.
std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return std::nullopt;
    for (const auto &[entryKey, entryValue] : found->entries) {
        if (entryKey == key)
            return entryValue;
    }
    return std::nullopt;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    Entries &entries = sectionFor(section).entries;
    for (auto &entry : entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries.append({key, value});
}

const IniDocument::Section *IniDocument::findSection(const QString &name) const
{
    const auto it = std::find_if(m_sections.cbegin(), m_sections.cend(),
                                 [&name](const Section &section) { return section.name == name; });
    return it == m_sections.cend() ? nullptr : &*it;
}

// The reference points into m_sections and may dangle once another section is appended, so use it
// at once.
IniDocument::Section &IniDocument::sectionFor(const QString &name)
{
    const auto it = std::find_if(m_sections.begin(), m_sections.end(),
                                 [&name](const Section &section) { return section.name == name; });
    if (it != m_sections.end())
        return *it;
    m_sections.append(Section{name, {}});
    return m_sections.last();
}
