/*
 * Holds the conversion rules that the record readers share. The text parsers trim and give none on
 * failure, leaving the default to the caller. Problems are reported along two routes: hasObject
 * lets the reader record a wrong kind, while strictDateTime also adds a failure to the errors
 * object for text that does not parse.
 */
#include "app/core/models/wire_reading.h"

#include "app/core/services/api/api_config.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app::wire {

namespace {

// The start of year 3 in UTC: every instant after it is at least year 2 in any local zone,
// so only earlier ones need the (slower) local conversion.
constexpr qint64 kYear3StartUs = -62'072'524'800'000'000;

}  // namespace

// Missing and null give false without an error; another kind gives false and an error.
bool hasObject(json::JsonReader& reader, QStringView key) {
    const QJsonValue value = reader.json().value(key);
    if (value.isObject()) {
        return true;
    }
    if (!value.isUndefined() && !value.isNull()) {
        reader.object(key);  // records the kind error
    }
    return false;
}

std::optional<qint64> integerFromText(const QString& text) {
    bool ok = false;
    // The whole text must be a decimal integer within qint64: " 42 " gives 42, while "", "3.0" and
    // "0x10" give none.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> realFromText(const QString& text) {
    bool ok = false;
    // Parsing ignores the user's locale, so "1.5" is read and "1,5" is not. "nan" passes, so
    // callers that need a finite number must check.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<Timestamp> strictDateTime(json::JsonReader& reader, QStringView key, ReadErrors& errors) {
    const std::optional<QString> text = reader.optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    // The text is parsed untrimmed, unlike in parseOptionalServerDateTime.
    std::optional<Timestamp> parsed = Timestamp::parseIso8601(*text);
    if (!parsed) {
        errors.fail(key + u": not an ISO-8601 date-time"_s);
    }
    return parsed;
}

std::optional<Timestamp> parseOptionalServerDateTime(const QJsonValue& value) {
    const QString text = json::asText(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(text);
    if (!parsed) {
        return std::nullopt;
    }
    // Year 1 stands for no date. The cheap comparison runs first; "0002-01-01T00:00:00Z" passes it
    // and is dropped only where local time is still in year 1.
    if (parsed->microsecondsSinceEpoch() < kYear3StartUs && parsed->toLocalFields().year <= 1) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<Timestamp> parseOptionalServerDateTime(json::JsonReader& reader, QStringView key) {
    const QJsonValue value = reader.json().value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    // A real keeps the text it was written with ("3.0"); no date either way.
    return parseOptionalServerDateTime(value.isDouble() ? QJsonValue(reader.text(key)) : value);
}

QString mediaUrl(const QString& reference) {
    // An empty reference must stay empty, since callers test for that to detect a missing picture.
    return reference.isEmpty() ? reference : api::ApiConfig::getMediaUrl(reference);
}

std::optional<QString> optionalMediaUrl(const std::optional<QString>& reference) {
    if (!reference) {
        return std::nullopt;
    }
    return mediaUrl(*reference);
}

bool isTrue(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}

}  // namespace zuvaro::app::wire
