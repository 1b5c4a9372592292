#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

/// The contents of an INI file: sections in the order they were first added, each holding
/// its keys in the order they were first added. Replacing a value keeps the key's place.
/// Names are matched exactly; documents read by IniParser::parse hold upper-case section
/// names and keys, so look them up in upper case.
class IniDocument
{
public:
    /// A section's key/value pairs, in order.
    using Entries = QList<std::pair<QString, QString>>;

    bool isEmpty() const { return m_sections.isEmpty(); }

    /// The section names, in order.
    QStringList sectionNames() const;
    bool hasSection(const QString &section) const;

    /// Appends an empty section unless one of that name exists already.
    void addSection(const QString &section);

    /// The section's key/value pairs, in order; empty when there is no such section.
    Entries entries(const QString &section) const;

    /// The value of a key, or none when the section or the key is missing.
    std::optional<QString> value(const QString &section, const QString &key) const;

    /// Sets a key, appending the section and the key when they are missing.
    void setValue(const QString &section, const QString &key, const QString &value);

    friend bool operator==(const IniDocument &, const IniDocument &) = default;

private:
    struct Section
    {
        QString name;
        Entries entries;

        friend bool operator==(const Section &, const Section &) = default;
    };

    const Section *findSection(const QString &name) const;
    Section &sectionFor(const QString &name);

    QList<Section> m_sections;
};
