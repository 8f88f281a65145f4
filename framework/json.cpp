/*
 * Reads JSON text while keeping two things a QJsonDocument loses: which numbers were written as
 * reals, and the member order of objects. Qt parses and validates first; a second pass over the
 * same bytes then records the JSON pointers of reals and, for ordered reading, the keys of
 * objects. Later lookups rebuild those pointers from decoded keys and array indexes, so both sides
 * have to escape keys alike. Strict readers of nested objects share the recorded pointers and one
 * error slot with the reader they came from, so one check after the last read covers them
 * together.
 */
#include "framework/json.h"

#include "framework/json_p.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::json {

namespace detail {

// Works on UTF-16 units one at a time, so a surrogate pair passes through as its two halves in
// order and stays intact.
void appendQuoted(QString& out, const QString& text) {
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'"':
                out += u"\\\""_s;
                break;
            case u'\\':
                out += u"\\\\"_s;
                break;
            case u'\b':
                out += u"\\b"_s;
                break;
            case u'\f':
                out += u"\\f"_s;
                break;
            case u'\n':
                out += u"\\n"_s;
                break;
            case u'\r':
                out += u"\\r"_s;
                break;
            case u'\t':
                out += u"\\t"_s;
                break;
            default:
                if (c.unicode() < 0x20) {
                    out += u"\\u"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0');
                } else {
                    out += c;
                }
        }
    }
    out += u'"';
}

}  // namespace detail

namespace {

using detail::appendQuoted;

// Strings are handled here because asText returns them without quotes. asText calls this function
// for containers and the default branch calls asText for scalars, so a container reaching the
// default branch would make the two call each other without end.
void appendCompact(QString& out, const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Array: {
            out += u'[';
            const QJsonArray array = value.toArray();
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0) {
                    out += u',';
                }
                appendCompact(out, array.at(i));
            }
            out += u']';
            break;
        }
        case QJsonValue::Object: {
            out += u'{';
            const QJsonObject object = value.toObject();
            bool first = true;
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!first) {
                    out += u',';
                }
                first = false;
                appendQuoted(out, it.key());
                out += u':';
                appendCompact(out, it.value());
            }
            out += u'}';
            break;
        }
        case QJsonValue::String:
            appendQuoted(out, value.toString());
            break;
        default:
            out += asText(value);
    }
}

// The tilde has to go first: "a/b" becomes "a~1b", but with the steps swapped the new tilde would
// be escaped again, giving "a~01b".
QString pointerEscape(QStringView key) {
    QString out = key.toString();
    out.replace(u'~', u"~0"_s);
    out.replace(u'/', u"~1"_s);
    return out;
}

// Walks JSON text that Qt has already accepted and notes the pointer of every number
// written with a fraction or an exponent. Gives up quietly on anything unexpected.
class RealNumberScanner {
public:
    // Keeps pointers and references to the caller's text and containers, not copies, so they have
    // to outlive run(). With a null `keyOrder` just the reals are noted.
    RealNumberScanner(const QByteArray& text, QSet<QString>& reals,
                      QHash<QString, QStringList>* keyOrder = nullptr)
        : m_p(text.constData())
        , m_end(text.constData() + text.size())
        , m_reals(reals)
        , m_keyOrder(keyOrder) {}

    // The root has the empty pointer, so its member "a" is "/a" and the first element of that is
    // "/a/0".
    void run() { value(QString()); }

private:
    // The flag is never reset. It stops the loops of object() and array(), while pointers noted
    // before the failure stay in the caller's containers.
    void fail() { m_failed = true; }
    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) {
            ++m_p;
        }
    }
    // Whitespace is skipped even without a match, so a caller can try ',' and then the closing
    // bracket from the same place.
    bool take(char c) {
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    // Consumes one value, chosen by its first byte, and leaves the position just behind it.
    // `pointer` is that value's own location, which the container methods extend before they
    // recurse into here.
    void value(const QString& pointer) {
        skipSpace();
        if (m_failed || m_p >= m_end) {
            fail();
            return;
        }
        const char c = *m_p;
        if (c == '{') {
            object(pointer);
        } else if (c == '[') {
            array(pointer);
        } else if (c == '"') {
            string();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            number(pointer);
        } else {
            // true, false and null leave nothing to record. Passing over lowercase letters is
            // enough, as Qt has already checked the spelling.
            while (m_p < m_end && *m_p >= 'a' && *m_p <= 'z') {
                ++m_p;
            }
        }
    }

    void object(const QString& pointer) {
        ++m_p;
        if (take('}')) {
            return;
        }
        while (!m_failed) {
            skipSpace();
            const QString key = string();
            if (m_failed || !take(':')) {
                fail();
                return;
            }
            // A key written twice is appended twice here; orderedFromScan drops the repeat.
            if (m_keyOrder) {
                (*m_keyOrder)[pointer].append(key);
            }
            value(pointer + u'/' + pointerEscape(key));
            if (take(',')) {
                continue;
            }
            if (!take('}')) {
                fail();
            }
            return;
        }
    }

    void array(const QString& pointer) {
        ++m_p;
        if (take(']')) {
            return;
        }
        // The index matches the element's position in the QJsonArray: the third element of "items"
        // is "/items/2".
        for (qsizetype index = 0; !m_failed; ++index) {
            value(pointer + u'/' + QString::number(index));
            if (take(',')) {
                continue;
            }
            if (!take(']')) {
                fail();
            }
            return;
        }
    }

    // Accepts any run of number characters without checking the grammar, which Qt has done. "3.0"
    // and "1e3" are both noted as reals although Qt holds them as the integers 3 and 1000.
    void number(const QString& pointer) {
        bool real = false;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '.' || c == 'e' || c == 'E') {
                real = true;
            } else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) {
                break;
            }
            ++m_p;
        }
        if (real) {
            m_reals.insert(pointer);
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // Returns the decoded text and stops behind the closing quote. Plain bytes are gathered into a
    // run and converted together, so a multi-byte UTF-8 character is not split; its bytes are all
    // 0x80 or above and cannot be taken for a quote or a backslash.
    QString string() {
        if (m_p >= m_end || *m_p != '"') {
            fail();
            return {};
        }
        ++m_p;
        QString out;
        const char* run = m_p;
        auto flush = [&] { out += QString::fromUtf8(run, m_p - run); };
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                flush();
                ++m_p;
                return out;
            }
            if (c != '\\') {
                ++m_p;
                continue;
            }
            flush();
            // A backslash as the last byte has no escape letter to read; leaving the loop ends in
            // fail() below.
            if (m_end - m_p < 2) {
                break;
            }
            const char e = m_p[1];
            m_p += 2;
            switch (e) {
                case 'b':
                    out += u'\b';
                    break;
                case 'f':
                    out += u'\f';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u': {
                    if (m_end - m_p < 4) {
                        fail();
                        return {};
                    }
                    int code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hexDigit(m_p[i]);
                        if (digit < 0) {
                            fail();
                            return {};
                        }
                        code = code * 16 + digit;
                    }
                    m_p += 4;
                    out += QChar(char16_t(code));
                    break;
                }
                default:
                    // The quote, the backslash and the slash stand for themselves after a
                    // backslash.
                    out += QChar::fromLatin1(e);
            }
            // The next run starts behind the escape; otherwise flush() would append the raw escape
            // bytes as well.
            run = m_p;
        }
        fail();
        return {};
    }

    // Next byte to read; moves forward only and is compared with m_end before it is read.
    const char* m_p;
    const char* m_end;
    QSet<QString>& m_reals;
    QHash<QString, QStringList>* m_keyOrder;
    bool m_failed = false;
};

// Qt's value with the members of each object in the order the scanner saw them and the
// numbers written as reals kept as reals.
OrderedJson orderedFromScan(const QJsonValue& value, const QString& pointer, const QSet<QString>& reals,
                            const QHash<QString, QStringList>& keyOrder) {
    // `pointer` has to be the location of `value` in the scanned text, since both lookups, reals
    // and key order, go by it.
    switch (value.type()) {
        case QJsonValue::Double:
            // For "8.0" Qt holds the integer 8, and the noted pointer is what makes it a real
            // again. A number Qt itself keeps as a double, such as 2.5, is a real without any
            // lookup.
            if (reals.contains(pointer) || !isInteger(value)) {
                return OrderedJson(value.toDouble());
            }
            return OrderedJson(value.toInteger());
        case QJsonValue::Array: {
            OrderedJson out = OrderedJson::array();
            const QJsonArray elements = value.toArray();
            for (qsizetype i = 0; i < elements.size(); ++i) {
                out.append(
                    orderedFromScan(elements.at(i), pointer + u'/' + QString::number(i), reals, keyOrder));
            }
            return out;
        }
        case QJsonValue::Object: {
            OrderedJson out = OrderedJson::object();
            const QJsonObject members = value.toObject();
            // A copy, since keys may be added below. It is empty for an object without recorded
            // keys, and then Qt's order is used throughout.
            QStringList keys = keyOrder.value(pointer);
            // Whatever the scan missed comes after, in Qt's order.
            for (auto it = members.begin(); it != members.end(); ++it) {
                if (!keys.contains(it.key())) {
                    keys.append(it.key());
                }
            }
            for (const QString& key : keys) {
                if (out.contains(key) || !members.contains(key)) {
                    continue;  // a key written twice keeps its first place
                }
                // `members` holds the last value of a repeated key, so {"a":1,"b":2,"a":3} gives
                // "a" with 3 and then "b" with 2.
                out.insert(key, orderedFromScan(members.value(key), pointer + u'/' + pointerEscape(key),
                                                reals, keyOrder));
            }
            return out;
        }
        default:
            return OrderedJson::fromJsonValue(value);
    }
}

}  // namespace

// toVariant reveals how Qt stores the number: LongLong for an integer, Double otherwise. The type
// Double of a QJsonValue covers both, so isDouble alone does not tell.
bool isInteger(const QJsonValue& value) {
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

std::optional<qint64> truncatedInteger(double value) {
    // 2^63 is exact in a double; every double below it in magnitude fits after truncation.
    constexpr double kLimit = 9223372036854775808.0;
    // Truncation comes before the range test, so the test sees the value that is converted: -3.7
    // becomes -3. NaN and the infinities stay as they are and are turned away by isfinite.
    const double whole = std::trunc(value);
    // The bounds differ on purpose: -2^63 is the smallest qint64 and passes, while 2^63 is one
    // above the largest and does not.
    if (!std::isfinite(whole) || whole >= kLimit || whole < -kLimit)
        return std::nullopt;
    return qint64(whole);
}

// Lets Qt find the shortest digits in exponent form, then places the decimal point by hand, so the
// switch between plain and exponent form follows the limits here and not Qt's own.
QString realText(double value) {
    if (std::isnan(value)) {
        return u"NaN"_s;
    }
    if (std::isinf(value)) {
        return value > 0 ? u"Infinity"_s : u"-Infinity"_s;
    }
    // Zero lies below the 1e-6 limit and would otherwise come out in exponent form as "0e+0". The
    // sign is asked for separately because -0.0 compares equal to 0.
    if (value == 0) {
        return std::signbit(value) ? u"-0.0"_s : u"0.0"_s;
    }
    // "-1.2345e+21": the shortest digits that read back the same, and their exponent.
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // Splits the text into sign, digits and exponent: 2500.5 is "2.5005e+03", which gives the
    // digits "25005" and the exponent 3.
    const qsizetype e = scientific.indexOf(u'e');
    const bool negative = scientific.startsWith(u'-');
    QString digits = scientific.mid(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.remove(u'.');
    const int exponent = scientific.mid(e + 1).toInt();

    QString out = negative ? u"-"_s : QString();
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        if (exponent >= 0) {
            // The exponent counts the digits behind the first one, so 2500.5 has 3 + 1 = 4 integer
            // digits and is cut into "2500" and "5". For 1500 the digits "15" are too few and are
            // filled up to "1500" before ".0" is added.
            const qsizetype integerDigits = exponent + 1;
            if (digits.size() <= integerDigits) {
                out += digits + QString(integerDigits - digits.size(), u'0') + u".0"_s;
            } else {
                out += digits.left(integerDigits) + u'.' + digits.mid(integerDigits);
            }
        } else {
            // For 0.00015 the digits are "15" and the exponent is -4, so three zeros go between
            // the point and the digits.
            out += u"0."_s + QString(-exponent - 1, u'0') + digits;
        }
        return out;
    }
    // Exponent form has one digit before the point and no padding in the exponent: 1.5e-7 becomes
    // "1.5e-7", and 1e21 becomes "1e+21" without a fraction.
    out += digits.left(1);
    if (digits.size() > 1) {
        out += u'.' + digits.mid(1);
    }
    out += (exponent < 0 ? u"e-"_s : u"e+"_s) + QString::number(std::abs(exponent));
    return out;
}

// A string comes back bare at the top level but quoted inside an array or object. A real written
// "3.0" shows as "3" here, because a QJsonValue does not remember its spelling; JsonReader::text
// makes up for that.
QString asText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return u"null"_s;
        case QJsonValue::Bool:
            return value.toBool() ? u"true"_s : u"false"_s;
        case QJsonValue::Double:
            return isInteger(value) ? QString::number(value.toInteger()) : realText(value.toDouble());
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array:
        case QJsonValue::Object: {
            QString out;
            appendCompact(out, value);
            return out;
        }
        case QJsonValue::Undefined:
            break;
    }
    return QString();
}

// On success `error` is left untouched, unlike in parseObject, which clears it.
std::optional<OrderedJson> readOrderedJson(const QByteArray& text, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull()) {
        if (error) {
            *error = parseError.errorString();
        }
        return std::nullopt;
    }
    QSet<QString> reals;
    QHash<QString, QStringList> keyOrder;
    // The scan runs after Qt has accepted the text, because the scanner leaves most of the syntax
    // unchecked. It fills both containers before orderedFromScan reads them.
    RealNumberScanner(text, reals, &keyOrder).run();
    const QJsonValue root =
        document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    // Starts with the empty pointer, as the scanner does, so the pointers of both walks agree.
    return orderedFromScan(root, QString(), reals, keyOrder);
}

std::optional<QJsonObject> parseObject(const QByteArray& text, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = u"%1 at offset %2"_s.arg(parseError.errorString()).arg(parseError.offset);
        }
        return std::nullopt;
    }
    // Valid JSON with an array at the top parses without an error, so it needs its own refusal and
    // message.
    if (!document.isObject()) {
        if (error) {
            *error = u"not a JSON object"_s;
        }
        return std::nullopt;
    }
    // Clears what an earlier call may have left, so an empty `error` goes with a returned object.
    if (error) {
        error->clear();
    }
    return document.object();
}

struct JsonReader::Source {
    QSet<QString> reals;  // JSON pointers of numbers written as reals
};

// Lives behind a shared_ptr, so a failure in a nested reader or in a copy also shows in ok() of
// the reader it came from.
struct JsonReader::ErrorState {
    QString first;
};

// Leaves m_source null: without the text, a member written "3.0" counts as an integer.
JsonReader::JsonReader(QJsonObject object)
    : m_object(std::move(object)), m_errors(std::make_shared<ErrorState>()) {}

// Used by parse() for the root and by child() and children() for nested objects. `pointer` has to
// be the full path from the root of the text, since the noted reals are stored that way.
JsonReader::JsonReader(QJsonObject object, std::shared_ptr<const Source> source, QString pointer,
                       std::shared_ptr<ErrorState> errors, QString label)
    : m_object(std::move(object))
    , m_source(std::move(source))
    , m_pointer(std::move(pointer))
    , m_errors(std::move(errors))
    , m_label(std::move(label)) {}

// Reads the text twice, first through Qt and then through the scanner, and passes on parseObject's
// message when the first step fails.
std::optional<JsonReader> JsonReader::parse(const QByteArray& text, QString* error) {
    auto object = parseObject(text, error);
    if (!object) {
        return std::nullopt;
    }
    auto source = std::make_shared<Source>();
    RealNumberScanner(text, source->reals).run();
    return JsonReader(std::move(*object), std::move(source), QString(), std::make_shared<ErrorState>(),
                      QString());
}

JsonReader::Kind JsonReader::kindOf(QStringView key, const QJsonValue& value) const {
    switch (value.type()) {
        case QJsonValue::Undefined:
            return Kind::Absent;
        case QJsonValue::Null:
            return Kind::Null;
        case QJsonValue::Bool:
            return Kind::Boolean;
        case QJsonValue::Double:
            // With a source, {"a":3.0} is a real: Qt holds the integer 3, but "/a" is among the
            // noted pointers. The null test on m_source has to come before the lookup, and
            // pointerOf is built just for numbers Qt calls integers.
            if (!isInteger(value) || (m_source && m_source->reals.contains(pointerOf(key)))) {
                return Kind::Real;
            }
            return Kind::Integer;
        case QJsonValue::String:
            return Kind::String;
        case QJsonValue::Array:
            return Kind::Array;
        case QJsonValue::Object:
            return Kind::Object;
    }
    return Kind::Absent;
}

QString JsonReader::pointerOf(QStringView key) const {
    return m_pointer + u'/' + pointerEscape(key);
}

// Labels are for people and unescaped, pointers are for lookups: inside "data.items[2]" the key
// "id" is labelled "data.items[2].id", while its pointer is "/data/items/2/id".
QString JsonReader::labelOf(QStringView key) const {
    return m_label.isEmpty() ? key.toString() : m_label + u'.' + key;
}

QStringView JsonReader::kindName(Kind kind) {
    switch (kind) {
        case Kind::Absent:
            return u"nothing";
        case Kind::Null:
            return u"null";
        case Kind::Boolean:
            return u"boolean";
        case Kind::Integer:
            return u"integer";
        case Kind::Real:
            return u"real";
        case Kind::String:
            return u"string";
        case Kind::Array:
            return u"array";
        case Kind::Object:
            return u"object";
    }
    return u"nothing";
}

// Later errors are dropped. The message has fixed text in it and so is not empty even for an empty
// key, which lets ok() test for emptiness alone.
void JsonReader::fail(QStringView label, QStringView expected, Kind got) {
    if (m_errors->first.isEmpty()) {
        m_errors->first = label + u": expected "_s + expected + u", got "_s + kindName(got);
    }
}

// The whole body of a typed getter. It expects `key` and `missing` in the calling function and
// declares `value` and `kind`, which the `accepts` and `convert` arguments may use because they
// are pasted in behind those declarations. It returns on every path, so nothing may follow it, and
// it brings its own semicolon.
#define ZUVARO_JSON_READ(expectedName, accepts, convert) \
    const QJsonValue value = m_object.value(key);        \
    const Kind kind = kindOf(key, value);                \
    if (kind == Kind::Absent || kind == Kind::Null) {    \
        return missing;                                  \
    }                                                    \
    if (!(accepts)) {                                    \
        fail(labelOf(key), expectedName, kind);          \
        return missing;                                  \
    }                                                    \
    return convert;

qint64 JsonReader::integer(QStringView key, qint64 defaultValue) {
    const qint64 missing = defaultValue;
    ZUVARO_JSON_READ(u"integer", kind == Kind::Integer, value.toInteger())
}

// Integers are accepted too, so 3 reads as 3.0; beyond 2^53 the conversion to double may round.
double JsonReader::real(QStringView key, double defaultValue) {
    const double missing = defaultValue;
    ZUVARO_JSON_READ(u"number", kind == Kind::Integer || kind == Kind::Real, value.toDouble())
}

bool JsonReader::boolean(QStringView key, bool defaultValue) {
    const bool missing = defaultValue;
    ZUVARO_JSON_READ(u"boolean", kind == Kind::Boolean, value.toBool())
}

QString JsonReader::string(QStringView key, const QString& defaultValue) {
    const QString& missing = defaultValue;
    ZUVARO_JSON_READ(u"string", kind == Kind::String, value.toString())
}

QString JsonReader::text(QStringView key, const QString& defaultValue) {
    const QString& missing = defaultValue;
    // With `accepts` set to true this records no error. The kind is asked first because asText
    // alone would print a noted "3.0" as "3".
    ZUVARO_JSON_READ(u"text", true, kind == Kind::Real ? realText(value.toDouble()) : asText(value))
}

QJsonObject JsonReader::object(QStringView key, const QJsonObject& defaultValue) {
    const QJsonObject& missing = defaultValue;
    ZUVARO_JSON_READ(u"object", kind == Kind::Object, value.toObject())
}

QJsonArray JsonReader::array(QStringView key, const QJsonArray& defaultValue) {
    const QJsonArray& missing = defaultValue;
    ZUVARO_JSON_READ(u"array", kind == Kind::Array, value.toArray())
}

// An absent member, null and the wrong kind all give an empty optional; the wrong kind also
// records an error, which ok() tells apart.
std::optional<qint64> JsonReader::optionalInteger(QStringView key) {
    const std::optional<qint64> missing;
    ZUVARO_JSON_READ(u"integer", kind == Kind::Integer, value.toInteger())
}

std::optional<double> JsonReader::optionalReal(QStringView key) {
    const std::optional<double> missing;
    ZUVARO_JSON_READ(u"number", kind == Kind::Integer || kind == Kind::Real, value.toDouble())
}

std::optional<bool> JsonReader::optionalBoolean(QStringView key) {
    const std::optional<bool> missing;
    ZUVARO_JSON_READ(u"boolean", kind == Kind::Boolean, value.toBool())
}

std::optional<QString> JsonReader::optionalString(QStringView key) {
    const std::optional<QString> missing;
    ZUVARO_JSON_READ(u"string", kind == Kind::String, value.toString())
}

std::optional<QString> JsonReader::optionalText(QStringView key) {
    const std::optional<QString> missing;
    ZUVARO_JSON_READ(u"text", true, kind == Kind::Real ? realText(value.toDouble()) : asText(value))
}

std::optional<QJsonObject> JsonReader::optionalObject(QStringView key) {
    const std::optional<QJsonObject> missing;
    ZUVARO_JSON_READ(u"object", kind == Kind::Object, value.toObject())
}

std::optional<QJsonArray> JsonReader::optionalArray(QStringView key) {
    const std::optional<QJsonArray> missing;
    ZUVARO_JSON_READ(u"array", kind == Kind::Array, value.toArray())
}

#undef ZUVARO_JSON_READ

// Returns a usable reader in all cases. For a wrong kind the error is recorded and toObject()
// gives an empty object, so later reads through the child yield defaults and add no error.
JsonReader JsonReader::child(QStringView key) {
    const QJsonValue value = m_object.value(key);
    const Kind kind = kindOf(key, value);
    if (kind != Kind::Absent && kind != Kind::Null && kind != Kind::Object) {
        fail(labelOf(key), u"object", kind);
    }
    return JsonReader(value.toObject(), m_source, pointerOf(key), m_errors, labelOf(key));
}

QList<JsonReader> JsonReader::children(QStringView key) {
    const QJsonValue value = m_object.value(key);
    const Kind kind = kindOf(key, value);
    // Absent or null gives an empty list without an error, just as an empty array does.
    if (kind == Kind::Absent || kind == Kind::Null) {
        return {};
    }
    if (kind != Kind::Array) {
        fail(labelOf(key), u"array", kind);
        return {};
    }
    const QJsonArray array = value.toArray();
    const QString pointer = pointerOf(key);
    const QString label = labelOf(key);
    QList<JsonReader> readers;
    readers.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        const QString elementLabel = label + u'[' + QString::number(i) + u']';
        // Unlike a null member, a null element is an error, since a place in the array has to hold
        // an object.
        if (!element.isObject()) {
            // The element's own kind; a number's pointer is not needed to name it here.
            const Kind elementKind = element.isNull()     ? Kind::Null
                                     : element.isBool()   ? Kind::Boolean
                                     : element.isDouble() ? (isInteger(element) ? Kind::Integer : Kind::Real)
                                     : element.isString() ? Kind::String
                                                          : Kind::Array;
            // The bad element is left out and the loop goes on, so the list can be shorter than
            // the array. For [{}, 5, {}] under "items" two readers come back, labelled items[0]
            // and items[2], and the error reads "items[1]: expected object, got integer".
            fail(elementLabel, u"object", elementKind);
            continue;
        }
        // Pointer and label use the index in the array, not the place in the list, so reals are
        // still found after a skipped element.
        readers.append(JsonReader(element.toObject(), m_source, pointer + u'/' + QString::number(i), m_errors,
                                  elementLabel));
    }
    return readers;
}

// Looks at presence alone and records nothing; a member of an unexpected kind counts as present.
bool JsonReader::has(QStringView key) const {
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

// Speaks for the reads done so far across the readers that share this error slot, so it belongs
// after the last read.
bool JsonReader::ok() const {
    return m_errors->first.isEmpty();
}

QString JsonReader::error() const {
    return m_errors->first;
}

}  // namespace zuvaro::json
