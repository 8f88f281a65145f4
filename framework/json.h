#pragma once

#include "framework/framework_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace zuvaro::json {

// Qt 6 keeps a number that has an integral value as an integer, however it was written: a
// QJsonValue parsed from "3.0" (or built from the double 3.0) holds the integer 3. Only the
// text tells "3" from "3.0", so the readers below remember it when they parse the text
// themselves (JsonReader::parse); a bare QJsonValue cannot.

// Whether `value` holds an integer. True for "3"; for "3.0" too, see above.
ZUVARO_FRAMEWORK_EXPORT bool isInteger(const QJsonValue& value);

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

}  // namespace zuvaro::json
