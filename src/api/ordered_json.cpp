/*
 * Builds JSON text piece by piece in one byte buffer, so members come out in call order. The
 * buffer holds only the inside of the container and toJson() adds the brackets: inserting b=1,
 * then a=2 gives {"b":1,"a":2}.
 */
#include "api/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

OrderedJson::OrderedJson(bool isObject)
    : m_isObject(isObject)
{
}

OrderedJson OrderedJson::object()
{
    return OrderedJson(true);
}

OrderedJson OrderedJson::array()
{
    return OrderedJson(false);
}

// Must run exactly once before each entry is written, since it also marks the container as no
// longer empty.
void OrderedJson::_separate()
{
    if (!m_empty)
        m_text.append(',');
    m_empty = false;
}

OrderedJson &OrderedJson::insert(const QString &key, const QJsonValue &value)
{
    Q_ASSERT(m_isObject);
    _separate();
    m_text.append(encode(key)).append(':').append(encode(value));
    return *this;
}

OrderedJson &OrderedJson::insert(const QString &key, const OrderedJson &value)
{
    Q_ASSERT(m_isObject);
    _separate();
    // The nested text is copied as it stands now; later additions to the child do not reach this
    // parent.
    m_text.append(encode(key)).append(':').append(value.toJson());
    return *this;
}

OrderedJson &OrderedJson::append(const QJsonValue &value)
{
    Q_ASSERT(!m_isObject);
    _separate();
    m_text.append(encode(value));
    return *this;
}

OrderedJson &OrderedJson::append(const OrderedJson &value)
{
    Q_ASSERT(!m_isObject);
    _separate();
    m_text.append(value.toJson());
    return *this;
}

QByteArray OrderedJson::toJson() const
{
    const char open = m_isObject ? '{' : '[';
    const char close = m_isObject ? '}' : ']';
    return open + m_text + close;
}

QByteArray OrderedJson::encode(const QJsonValue &value)
{
    // QJsonDocument only renders arrays and objects; a one-element array minus its
    // brackets is the value's own text.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the string a, the array text ["a"] has 5 bytes; the 3 from index 1 are "a" with its
    // quotes.
    return text.mid(1, text.size() - 2);
}

QJsonValue OrderedJson::orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}
