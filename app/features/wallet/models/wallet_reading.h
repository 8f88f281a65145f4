#pragma once

#include "app/features/wallet/models/wallet_time.h"
#include "framework/json.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// Shared steps of the wallet readers. Internal to the wallet models.
namespace zuvaro::app::wallet_reading {

// The first failure of the records' own checks (times), beside the reader's kind errors.
struct Problems {
    QString first;
    void fail(const QString& problem) {
        if (first.isEmpty()) {
            first = problem;
        }
    }
};

// An ISO 8601 text; absent and null give none, another kind or a text that does not parse
// is a problem.
std::optional<WalletTime> time(json::JsonReader& reader, QStringView key, Problems& problems);

// The record, or none with the first problem in `error`.
template <typename T>
std::optional<T> finish(const json::JsonReader& reader, const Problems& problems, T record, QString* error) {
    const QString problem = reader.ok() ? problems.first : reader.error();
    if (error) {
        *error = problem;
    }
    if (!problem.isEmpty()) {
        return std::nullopt;
    }
    return record;
}

// The object in a value, or none with the reason.
std::optional<json::JsonReader> objectReader(const QJsonValue& data, QString* error);
// The object in a text, numbers remembered as written.
std::optional<json::JsonReader> textReader(const QByteArray& text, QString* error);

}  // namespace zuvaro::app::wallet_reading

namespace zuvaro::app::wallet_reading {

// T::fromJson(JsonReader) over a value or a text.
template <typename T>
std::optional<T> fromValue(const QJsonValue& data, QString* error) {
    std::optional<json::JsonReader> reader = objectReader(data, error);
    if (!reader) {
        return std::nullopt;
    }
    return T::fromJson(std::move(*reader), error);
}

template <typename T>
std::optional<T> fromText(const QByteArray& text, QString* error) {
    std::optional<json::JsonReader> reader = textReader(text, error);
    if (!reader) {
        return std::nullopt;
    }
    return T::fromJson(std::move(*reader), error);
}

}  // namespace zuvaro::app::wallet_reading
