#pragma once

#include "framework/framework_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace zuvaro::json {

// Qt 6 keeps a number that has an integral value as an integer, however it was written: a
// QJsonValue parsed from "3.0" (or built from the double 3.0) holds the integer 3. Only the
// text tells "3" from "3.0", so the readers below remember it when they parse the text
// themselves (JsonReader::parse); a bare QJsonValue cannot.

// Whether `value` holds an integer. True for "3"; for "3.0" too, see above.
ZUVARO_FRAMEWORK_EXPORT bool isInteger(const QJsonValue& value);

// The number truncated toward zero; none when it is not finite or no 64-bit integer holds it
// (a plain conversion of such a double is undefined behaviour).
ZUVARO_FRAMEWORK_EXPORT std::optional<qint64> truncatedInteger(double value);

// A real in its text form: shortest digits that read back the same, with ".0" when integral
// ("3.0", "2500.5"), exponent form below 1e-6 and from 1e21 ("1e+21", "1.5e-7").
ZUVARO_FRAMEWORK_EXPORT QString realText(double value);

// Any value in its text form: a string as it is, an integer in digits, a real by realText,
// "true"/"false", null as "null", an absent value as "", arrays and objects as compact JSON.
ZUVARO_FRAMEWORK_EXPORT QString asText(const QJsonValue& value);

// The object in `text`, or nothing with the reason in `error` (if given).
ZUVARO_FRAMEWORK_EXPORT std::optional<QJsonObject> parseObject(const QByteArray& text,
                                                               QString* error = nullptr);

// Reads the members of one object strictly. An absent member or null gives the default; a
// member of another kind gives the default and records an error ("age: expected integer,
// got string"), of which the first is kept, so that a caller checks ok() once at the end.
// A real read as an integer is the wrong kind even when integral ("3.0"); only a reader from
// parse() can see that, see above. real() accepts integers.
// Readers of nested objects (child, children) share the error of the reader they came from.
class ZUVARO_FRAMEWORK_EXPORT JsonReader {
public:
    explicit JsonReader(QJsonObject object = {});

    // Parses an object and remembers which numbers were written as reals.
    static std::optional<JsonReader> parse(const QByteArray& text, QString* error = nullptr);

    qint64 integer(QStringView key, qint64 defaultValue = 0);
    double real(QStringView key, double defaultValue = 0);
    bool boolean(QStringView key, bool defaultValue = false);
    QString string(QStringView key, const QString& defaultValue = {});
    // Any kind as text (see asText); a real written "3.0" stays "3.0".
    QString text(QStringView key, const QString& defaultValue = {});
    QJsonObject object(QStringView key, const QJsonObject& defaultValue = {});
    QJsonArray array(QStringView key, const QJsonArray& defaultValue = {});

    std::optional<qint64> optionalInteger(QStringView key);
    std::optional<double> optionalReal(QStringView key);
    std::optional<bool> optionalBoolean(QStringView key);
    std::optional<QString> optionalString(QStringView key);
    std::optional<QString> optionalText(QStringView key);
    std::optional<QJsonObject> optionalObject(QStringView key);
    std::optional<QJsonArray> optionalArray(QStringView key);

    // The nested object `key` (empty when absent or null); its errors read "outer.inner: ...".
    JsonReader child(QStringView key);
    // The objects of the array `key`; an element of another kind is an error ("items[2]: ...").
    QList<JsonReader> children(QStringView key);

    // Whether `key` is present and not null.
    bool has(QStringView key) const;
    const QJsonObject& json() const { return m_object; }

    bool ok() const;
    // The first error, or empty.
    QString error() const;

    struct Source;
    struct ErrorState;

private:
    enum class Kind { Absent, Null, Boolean, Integer, Real, String, Array, Object };

    JsonReader(QJsonObject object, std::shared_ptr<const Source> source, QString pointer,
               std::shared_ptr<ErrorState> errors, QString label);

    Kind kindOf(QStringView key, const QJsonValue& value) const;
    QString pointerOf(QStringView key) const;
    QString labelOf(QStringView key) const;
    void fail(QStringView key, QStringView expected, Kind got);
    static QStringView kindName(Kind kind);

    QJsonObject m_object;
    std::shared_ptr<const Source> m_source;  // null without text
    QString m_pointer;                       // JSON pointer of m_object in the source
    std::shared_ptr<ErrorState> m_errors;
    QString m_label;  // prefix of error keys, "data.items[2]"
};

// A JSON value that keeps the order of its object members and whether a number is a real,
// for text that is stored or compared: QJsonObject sorts its keys, and Qt forgets that 8.0
// was a real. Build it by hand (object(), insert()) or from a QJsonValue (members then come
// in Qt's order, integral numbers as integers).
class ZUVARO_FRAMEWORK_EXPORT OrderedJson {
public:
    enum class Type { Null, Boolean, Integer, Real, String, Array, Object };
    struct Member;

    OrderedJson();  // null
    // Out of line: a member holds values of Member, which is complete only after this class.
    ~OrderedJson();
    OrderedJson(const OrderedJson& other);
    OrderedJson(OrderedJson&& other) noexcept;
    OrderedJson& operator=(const OrderedJson& other);
    OrderedJson& operator=(OrderedJson&& other) noexcept;
    OrderedJson(std::nullptr_t);
    OrderedJson(bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) OrderedJson(T value) : OrderedJson(Type::Integer, qint64(value)) {}
    OrderedJson(double value);  // always a real: 8.0 is written "8.0"
    OrderedJson(const QString& value);
    OrderedJson(const char*) = delete;  // say whether it is text or a number

    // Nothing gives null.
    template <typename T>
    static OrderedJson optional(const std::optional<T>& value);
    static OrderedJson array(std::vector<OrderedJson> elements = {});
    static OrderedJson object();
    static OrderedJson object(std::vector<Member> members);
    static OrderedJson fromJsonValue(const QJsonValue& value);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool toBool() const { return m_bool; }
    qint64 toInteger() const { return m_type == Type::Real ? qint64(m_real) : m_integer; }
    double toDouble() const { return m_type == Type::Integer ? double(m_integer) : m_real; }
    const QString& toString() const { return m_string; }
    const std::vector<OrderedJson>& elements() const { return m_elements; }
    const std::vector<Member>& members() const { return m_members; }

    // Objects: the member's value, null when absent. insert() replaces a member in place or
    // appends it; on a non-object it does nothing.
    OrderedJson value(QStringView key) const;
    bool contains(QStringView key) const;
    void insert(const QString& key, OrderedJson value);
    // Arrays: appends; on a non-array it does nothing.
    void append(OrderedJson value);

    // Qt's form; object members then lose their order.
    QJsonValue toJsonValue() const;
    QJsonObject toJsonObject() const { return toJsonValue().toObject(); }

    friend bool operator==(const OrderedJson& a, const OrderedJson& b);

private:
    OrderedJson(Type type, qint64 integer);

    Type m_type = Type::Null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_string;
    std::vector<OrderedJson> m_elements;
    std::vector<Member> m_members;
};

struct OrderedJson::Member {
    QString key;
    OrderedJson value;

    friend bool operator==(const Member&, const Member&) = default;
};

// Defined once Member is complete: building a value here destroys one, which needs it.
template <typename T>
OrderedJson OrderedJson::optional(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

enum class JsonFormat {
    Compact,   // {"a":1,"b":[8.0]}
    Indented,  // two spaces a level, ": " after keys, empty containers as {} and []
};

// The one JSON writer: members in their order, reals by realText ("8.0", "0.1"), integers in
// digits, text with the usual escapes (other characters as they are). A real that is not
// finite has no JSON form and is written null.
// Reads JSON text (an object or an array at the top) with the members of every object in the
// order of the text, the reverse of writeJson: QJsonObject sorts its keys. Numbers written with
// a fraction or an exponent stay reals. A key written twice keeps its first place and, as Qt
// does, its last value. None, with the reason in `error`, when the text is no such JSON.
ZUVARO_FRAMEWORK_EXPORT std::optional<OrderedJson> readOrderedJson(const QByteArray& text,
                                                                   QString* error = nullptr);

ZUVARO_FRAMEWORK_EXPORT QString writeJson(const OrderedJson& value, JsonFormat format = JsonFormat::Compact);
ZUVARO_FRAMEWORK_EXPORT QByteArray writeJsonUtf8(const OrderedJson& value,
                                                 JsonFormat format = JsonFormat::Compact);

}  // namespace zuvaro::json
