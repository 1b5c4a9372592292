#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

/// A value bound to a statement parameter: NULL, integer, real, text or blob.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

/// Storage conventions: booleans as 0/1, date-times as whole Unix seconds.
namespace sql_value {

inline SqlValue from(const QString &value) { return value; }
inline SqlValue from(const QByteArray &value) { return value; }
inline SqlValue from(int value) { return qint64(value); }
inline SqlValue from(qint64 value) { return value; }
inline SqlValue from(double value) { return value; }
inline SqlValue from(bool value) { return qint64(value ? 1 : 0); }
inline SqlValue from(const QDateTime &value) { return qint64(value.toSecsSinceEpoch()); }

template <typename T>
SqlValue from(const std::optional<T> &value)
{
    return value ? from(*value) : SqlValue{};
}

} // namespace sql_value
