/*
 * Opens a JSON value or text for the wallet readers and parses their time fields, noting a bad
 * time so that finish can fail the record.
 */
#include "app/features/wallet/models/wallet_reading.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app::wallet_reading {

std::optional<WalletTime> time(json::JsonReader& reader, QStringView key, Problems& problems) {
    const std::optional<QString> text = reader.optionalString(key);
    if (!text) {
        return std::nullopt;
    }
    std::optional<WalletTime> parsed = WalletTime::parse(*text);
    if (!parsed) {
        // The key leads, so the message names its field, as in "created_at: not an ISO 8601
        // date-time".
        problems.fail(key.toString() + u": not an ISO 8601 date-time"_s);
    }
    return parsed;
}

std::optional<json::JsonReader> objectReader(const QJsonValue& data, QString* error) {
    if (!data.isObject()) {
        if (error) {
            *error = u"not a JSON object"_s;
        }
        return std::nullopt;
    }
    return json::JsonReader(data.toObject());
}

std::optional<json::JsonReader> textReader(const QByteArray& text, QString* error) {
    return json::JsonReader::parse(text, error);
}

}  // namespace zuvaro::app::wallet_reading
