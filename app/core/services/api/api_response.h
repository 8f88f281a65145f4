#pragma once

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zuvaro::api {

// Reads the envelope's "code": an integer as it is, any other value by its text as a
// decimal integer; nullopt when that text is no integer.
std::optional<qint64> parseEnvelopeCode(const QJsonValue& value);

namespace detail {

[[noreturn]] void throwWrongDataType(const char* expected);

// The kinds of "data" that can be read without a converter.
template <typename T>
inline constexpr bool isRawData =
    std::is_same_v<T, QJsonValue> || std::is_same_v<T, QJsonObject> || std::is_same_v<T, QJsonArray> ||
    std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_integral_v<T> ||
    std::is_floating_point_v<T>;

// The raw "data" value as T, for calls without a converter; a value of another kind throws.
template <typename T>
T convertData(const QJsonValue& value) {
    if constexpr (std::is_same_v<T, QJsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!value.isObject()) {
            throwWrongDataType("object");
        }
        return value.toObject();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        if (!value.isArray()) {
            throwWrongDataType("array");
        }
        return value.toArray();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.isString()) {
            throwWrongDataType("string");
        }
        return value.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool()) {
            throwWrongDataType("bool");
        }
        return value.toBool();
    } else if constexpr (std::is_integral_v<T>) {
        if (!value.isDouble() || double(value.toInteger()) != value.toDouble()) {
            throwWrongDataType("integer");
        }
        return T(value.toInteger());
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.isDouble()) {
            throwWrongDataType("number");
        }
        return T(value.toDouble());
    } else {
        static_assert(std::is_same_v<T, QJsonValue>, "give a converter for this data type");
    }
}

}  // namespace detail

// The envelope of every REST result. `code` 0 is success, -1 a failure on the client's side,
// anything else the server's refusal code or, without an envelope, the HTTP status.
// `message` is ready to be shown; `data` is absent on failure.
template <typename T = QJsonValue>
class ApiResponse {
public:
    using Converter = std::function<T(const QJsonValue&)>;

    // A client-side failure without a text; only as a placeholder before assignment.
    ApiResponse() = default;
    ApiResponse(qint64 code, QString message, std::optional<T> data = std::nullopt)
        : m_code(code), m_message(std::move(message)), m_data(std::move(data)) {}

    static ApiResponse failure(qint64 code, QString message) { return ApiResponse(code, std::move(message)); }

    // Reads an envelope: an absent or null "code" is 0; "message" is empty when absent or
    // null; "data" goes through the converter when present and not null, else stays raw.
    // A "code" that is present but no integer cannot be trusted as success: it gives -1 with
    // `invalidCodeMessage`. A converter that throws passes the exception on.
    static ApiResponse fromJson(const QJsonObject& envelope, const Converter& fromJson,
                                const QString& invalidCodeMessage) {
        qint64 code = 0;
        const QJsonValue codeValue = envelope.value(QStringLiteral("code"));
        if (!codeValue.isUndefined() && !codeValue.isNull()) {
            const std::optional<qint64> parsed = parseEnvelopeCode(codeValue);
            if (!parsed) {
                return failure(-1, invalidCodeMessage);
            }
            code = *parsed;
        }
        const QJsonValue messageValue = envelope.value(QStringLiteral("message"));
        QString message = messageValue.isString() ? messageValue.toString() : QString();
        const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
        std::optional<T> data;
        if (!dataValue.isUndefined()) {
            if (!dataValue.isNull() && fromJson) {
                data = fromJson(dataValue);
            } else if constexpr (std::is_same_v<T, QJsonValue>) {
                data = dataValue;
            } else if (!dataValue.isNull()) {
                if constexpr (detail::isRawData<T>) {
                    data = detail::convertData<T>(dataValue);
                } else {
                    // A model type needs its converter.
                    detail::throwWrongDataType("data with a converter");
                }
            }
        }
        return ApiResponse(code, std::move(message), std::move(data));
    }

    qint64 code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::optional<T>& data() const { return m_data; }
    bool isSuccess() const { return m_code == 0; }

    friend bool operator==(const ApiResponse& a, const ApiResponse& b) {
        return a.m_code == b.m_code && a.m_message == b.m_message && a.m_data == b.m_data;
    }

    friend QDebug operator<<(QDebug debug, const ApiResponse& response) {
        QDebugStateSaver saver(debug);
        debug.nospace() << "ApiResponse(" << response.m_code << ", " << response.m_message;
        if constexpr (requires { debug << *response.m_data; }) {
            if (response.m_data) {
                debug << ", " << *response.m_data;
            }
        }
        debug << ')';
        return debug;
    }

private:
    qint64 m_code = -1;
    QString m_message;
    std::optional<T> m_data;
};

}  // namespace zuvaro::api
