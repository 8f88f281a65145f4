/*
 * Builds, queries, compares and serialises a JSON tree whose objects keep their members in
 * insertion order. A value carries a type tag that says which field counts, and insert() and
 * append() do nothing unless it fits. Object members sit in a vector, not a map, so key lookup is
 * a linear scan, and keys stay unique as long as members go in through insert(). Conversion to and
 * from QJsonValue recurses over the tree, and so does the text writer, which appends everything to
 * one string.
 */
#include "framework/json.h"

#include "framework/json_p.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::json {

using detail::appendQuoted;

OrderedJson::OrderedJson() = default;
OrderedJson::~OrderedJson() = default;
OrderedJson::OrderedJson(const OrderedJson& other) = default;
OrderedJson::OrderedJson(OrderedJson&& other) noexcept = default;
OrderedJson& OrderedJson::operator=(const OrderedJson& other) = default;
OrderedJson& OrderedJson::operator=(OrderedJson&& other) noexcept = default;

OrderedJson::OrderedJson(std::nullptr_t) {}

OrderedJson::OrderedJson(bool value) : m_type(Type::Boolean), m_bool(value) {}

OrderedJson::OrderedJson(Type type, qint64 integer) : m_type(type), m_integer(integer) {}

OrderedJson::OrderedJson(double value) : m_type(Type::Real), m_real(value) {}

OrderedJson::OrderedJson(const QString& value) : m_type(Type::String), m_string(value) {}

OrderedJson OrderedJson::array(std::vector<OrderedJson> elements) {
    OrderedJson out;
    out.m_type = Type::Array;
    out.m_elements = std::move(elements);
    return out;
}

OrderedJson OrderedJson::object() {
    return object(std::vector<Member>());
}

// Members go in one by one through insert(), so a repeated key keeps its first position and takes
// its last value: a:1, b:2, a:3 becomes a:3, b:2. The type must be set before the loop, as
// insert() ignores a value that is not an object.
OrderedJson OrderedJson::object(std::vector<Member> members) {
    OrderedJson out;
    out.m_type = Type::Object;
    for (Member& member : members) {
        out.insert(member.key, std::move(member.value));
    }
    return out;
}

OrderedJson OrderedJson::fromJsonValue(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return OrderedJson(value.toBool());
        case QJsonValue::Double:
            // Integers stay apart from reals, so that a large one is not rounded through a double,
            // which holds every integer exactly only up to 2^53.
            return isInteger(value) ? OrderedJson(value.toInteger()) : OrderedJson(value.toDouble());
        case QJsonValue::String:
            return OrderedJson(value.toString());
        case QJsonValue::Array: {
            OrderedJson out = array();
            const QJsonArray elements = value.toArray();
            for (const QJsonValue& element : elements) {
                out.append(fromJsonValue(element));
            }
            return out;
        }
        case QJsonValue::Object: {
            OrderedJson out = object();
            const QJsonObject members = value.toObject();
            for (auto it = members.begin(); it != members.end(); ++it) {
                // Pushed directly and not through insert(): the keys of a QJsonObject are already
                // unique, so a scan for duplicates would only cost time.
                out.m_members.push_back(Member{it.key(), fromJsonValue(it.value())});
            }
            return out;
        }
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return OrderedJson();
}

// Returns a copy of the member with everything below it, so changing the result leaves this object
// as it was. A missing key gives a default-constructed value; contains() tells that case from a
// key that really holds such a value.
OrderedJson OrderedJson::value(QStringView key) const {
    for (const Member& member : m_members) {
        if (member.key == key) {
            return member.value;
        }
    }
    return OrderedJson();
}

bool OrderedJson::contains(QStringView key) const {
    for (const Member& member : m_members) {
        if (member.key == key) {
            return true;
        }
    }
    return false;
}

// Replacing the value of a known key leaves the member where it is, so updates do not disturb the
// order of the output. A new key goes to the end.
void OrderedJson::insert(const QString& key, OrderedJson value) {
    if (m_type != Type::Object) {
        return;
    }
    for (Member& member : m_members) {
        if (member.key == key) {
            member.value = std::move(value);
            return;
        }
    }
    m_members.push_back(Member{key, std::move(value)});
}

void OrderedJson::append(OrderedJson value) {
    if (m_type == Type::Array) {
        m_elements.push_back(std::move(value));
    }
}

// The order of an object's members does not survive this, since QJsonObject arranges them by its
// own rules; use writeJson() where order matters.
QJsonValue OrderedJson::toJsonValue() const {
    switch (m_type) {
        case Type::Null:
            break;
        case Type::Boolean:
            return m_bool;
        case Type::Integer:
            return m_integer;
        case Type::Real:
            return std::isfinite(m_real) ? QJsonValue(m_real) : QJsonValue();
        case Type::String:
            return m_string;
        case Type::Array: {
            QJsonArray out;
            for (const OrderedJson& element : m_elements) {
                out.append(element.toJsonValue());
            }
            return out;
        }
        case Type::Object: {
            QJsonObject out;
            for (const Member& member : m_members) {
                out.insert(member.key, member.value.toJsonValue());
            }
            return out;
        }
    }
    return QJsonValue(QJsonValue::Null);
}

// Types are compared first, so the integer 1 and the real 1.0 differ. Arrays and objects compare
// position by position, which makes two objects with the same members in another order unequal.
bool operator==(const OrderedJson& a, const OrderedJson& b) {
    if (a.m_type != b.m_type) {
        return false;
    }
    switch (a.m_type) {
        case OrderedJson::Type::Null:
            return true;
        case OrderedJson::Type::Boolean:
            return a.m_bool == b.m_bool;
        case OrderedJson::Type::Integer:
            return a.m_integer == b.m_integer;
        case OrderedJson::Type::Real:
            // NaN is unequal to itself under ==; the extra test lets a value holding NaN equal its
            // own copy.
            return a.m_real == b.m_real || (std::isnan(a.m_real) && std::isnan(b.m_real));
        case OrderedJson::Type::String:
            return a.m_string == b.m_string;
        case OrderedJson::Type::Array:
            return a.m_elements == b.m_elements;
        case OrderedJson::Type::Object:
            return a.m_members == b.m_members;
    }
    return false;
}

namespace {

// Appends `value` to `out`; `depth` is the nesting level of the value itself, and its children are
// written at depth + 1. Indented, an object with a holding the array 1, 2 puts "a" after 2 spaces,
// the numbers after 4 and the closing bracket after 2 again. The caller has already placed the
// cursor, so no line break comes before the value.
void writeValue(QString& out, const OrderedJson& value, JsonFormat format, int depth) {
    const bool indented = format == JsonFormat::Indented;
    const auto newline = [&](int level) {
        if (indented) {
            out += u'\n';
            out += QString(qsizetype(level) * 2, u' ');
        }
    };
    switch (value.type()) {
        case OrderedJson::Type::Null:
            out += u"null"_s;
            break;
        case OrderedJson::Type::Boolean:
            out += value.toBool() ? u"true"_s : u"false"_s;
            break;
        case OrderedJson::Type::Integer:
            out += QString::number(value.toInteger());
            break;
        case OrderedJson::Type::Real:
            // JSON has no spelling for infinity or NaN, so both become null, as in toJsonValue().
            out += std::isfinite(value.toDouble()) ? realText(value.toDouble()) : u"null"_s;
            break;
        case OrderedJson::Type::String:
            appendQuoted(out, value.toString());
            break;
        case OrderedJson::Type::Array: {
            out += u'[';
            bool first = true;
            for (const OrderedJson& element : value.elements()) {
                if (!first) {
                    out += u',';
                }
                first = false;
                newline(depth + 1);
                writeValue(out, element, format, depth + 1);
            }
            // `first` is still true when there were no elements, so an empty array stays [] on one
            // line even when indented.
            if (!first) {
                newline(depth);
            }
            out += u']';
            break;
        }
        case OrderedJson::Type::Object: {
            out += u'{';
            bool first = true;
            for (const OrderedJson::Member& member : value.members()) {
                if (!first) {
                    out += u',';
                }
                first = false;
                newline(depth + 1);
                appendQuoted(out, member.key);
                out += indented ? u": "_s : u":"_s;
                writeValue(out, member.value, format, depth + 1);
            }
            if (!first) {
                newline(depth);
            }
            out += u'}';
            break;
        }
    }
}

}  // namespace

QString writeJson(const OrderedJson& value, JsonFormat format) {
    QString out;
    writeValue(out, value, format, 0);
    return out;
}

QByteArray writeJsonUtf8(const OrderedJson& value, JsonFormat format) {
    return writeJson(value, format).toUtf8();
}

}  // namespace zuvaro::json
