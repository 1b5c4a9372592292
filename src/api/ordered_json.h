#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

/// Compact JSON text for one object or array whose keys keep the order they were added in
/// (QJsonObject sorts its keys). Values are escaped exactly as QJsonDocument escapes them.
class OrderedJson
{
public:
    static OrderedJson object();
    static OrderedJson array();

    /// Adds a member to an object.
    OrderedJson &insert(const QString &key, const QJsonValue &value);
    OrderedJson &insert(const QString &key, const OrderedJson &value);
    /// Adds an element to an array.
    OrderedJson &append(const QJsonValue &value);
    OrderedJson &append(const OrderedJson &value);

    /// The text of the object or array, UTF-8.
    QByteArray toJson() const;

    /// The compact JSON text of a single value.
    static QByteArray encode(const QJsonValue &value);
    /// The text, or JSON null when absent.
    static QJsonValue orNull(const std::optional<QString> &value);

private:
    explicit OrderedJson(bool isObject);
    void _separate();

    bool m_isObject;
    bool m_empty = true;
    QByteArray m_text;
};
