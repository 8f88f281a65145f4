#pragma once

#include "framework/json.h"
#include "framework/timestamp.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// Small reading rules shared by the wire models. Pure functions, no state.
// Server date-times become Timestamps: instants, so "converted to local time" is how they are
// shown (Timestamp::toLocalFields); a text without a zone is read as local time.
namespace zuvaro::app::wire {

// The first failure of a model's own checks (those JsonReader cannot make: list elements,
// date-time texts). Readers of nested records share one with their outer reader.
struct ReadErrors {
    QString first;

    void fail(const QString& error) {
        if (first.isEmpty()) {
            first = error;
        }
    }
    // The reader's error first, else ours; empty when both are clean.
    QString combined(const json::JsonReader& reader) const { return reader.ok() ? first : reader.error(); }
};

// Whether `key` holds an object; a present value of another kind is recorded by the reader.
// Absent and null give false.
bool hasObject(json::JsonReader& reader, QStringView key);

// A whole number parsed from the text form of `value` (" 12 " and "-3" read, "12.7" and
// "abc" do not); none for absent and null.
std::optional<qint64> integerFromText(const QString& text);

// The text form as JsonReader::text gives it (a real written "3.0" stays "3.0").
std::optional<double> realFromText(const QString& text);

// A required ISO-8601 text: absent or null gives none; another kind or an unparsable text is
// an error.
std::optional<Timestamp> strictDateTime(json::JsonReader& reader, QStringView key, ReadErrors& errors);

// The lenient server time: the value's trimmed text form, none when empty or unparsable, and
// none for the server's zero time (a local year of 1 or earlier). Never fails.
std::optional<Timestamp> parseOptionalServerDateTime(const QJsonValue& value);
std::optional<Timestamp> parseOptionalServerDateTime(json::JsonReader& reader, QStringView key);

// A media reference made a full address; an empty text stays empty.
QString mediaUrl(const QString& reference);
// An optional media reference: absent stays absent, empty stays empty, else the full address.
std::optional<QString> optionalMediaUrl(const std::optional<QString>& reference);

// Whether a JSON value is exactly the boolean true.
bool isTrue(const QJsonValue& value);

// T::read over a whole object: the record, or none with the first problem in `error`.
template <typename T>
std::optional<T> readRecord(const QJsonObject& json, QString* error) {
    json::JsonReader reader(json);
    ReadErrors errors;
    T record = T::read(reader, errors);
    const QString problem = errors.combined(reader);
    if (error) {
        *error = problem;
    }
    if (!problem.isEmpty()) {
        return std::nullopt;
    }
    return record;
}

// T::read over the object under `key`; none when absent or null (another kind is an error).
template <typename T>
std::optional<T> readChild(json::JsonReader& reader, QStringView key, ReadErrors& errors) {
    if (!hasObject(reader, key)) {
        return std::nullopt;
    }
    json::JsonReader child = reader.child(key);
    return T::read(child, errors);
}

}  // namespace zuvaro::app::wire
