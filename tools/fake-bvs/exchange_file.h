#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

/// An INI exchange file as an imaging system sees it: ISO 8859-1 text, sections and keys
/// kept in file order, names matched regardless of case, written back with CR LF.
class ExchangeFile
{
public:
    static ExchangeFile parse(const QByteArray &bytes);
    QByteArray toBytes() const;

    /// The first section's name, upper-cased ("PATIENT", "PATID", "MMOIDS").
    QString firstSection() const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);
    void removeSection(const QString &section);

private:
    struct Section
    {
        QString name;
        QList<std::pair<QString, QString>> entries;
    };

    Section *find(const QString &section);
    const Section *find(const QString &section) const;

    QList<Section> m_sections;
};
