#pragma once

#include "engine/engine_export.h"

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::engine {

// One call on a method channel.
struct ZUVARO_ENGINE_EXPORT MethodCall {
    QString method;
    QCborValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

// The answer to a method call: a result, an error, or "not implemented".
class ZUVARO_ENGINE_EXPORT MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodResult success(QCborValue value = {});
    static MethodResult error(QString code, QString message = {}, QCborValue details = {});
    static MethodResult notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    bool isError() const { return m_kind == Kind::Error; }
    bool isNotImplemented() const { return m_kind == Kind::NotImplemented; }

    const QCborValue& value() const { return m_value; }
    const QString& errorCode() const { return m_errorCode; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QCborValue& errorDetails() const { return m_value; }

    friend bool operator==(const MethodResult&, const MethodResult&) = default;

private:
    Kind m_kind = Kind::NotImplemented;
    QCborValue m_value;  // the result, or the error's details
    QString m_errorCode;
    QString m_errorMessage;
};

ZUVARO_ENGINE_EXPORT QDebug operator<<(QDebug debug, const MethodResult& result);

// Messages cross the channel as bytes: a call is the CBOR map {"method", "args"}; a
// reply is [0, value] or [1, code, message, details]; an empty reply means the
// receiver does not implement the method.
namespace MethodCodec {
ZUVARO_ENGINE_EXPORT QByteArray encodeCall(const MethodCall& call);
ZUVARO_ENGINE_EXPORT std::optional<MethodCall> decodeCall(const QByteArray& bytes);
ZUVARO_ENGINE_EXPORT QByteArray encodeResult(const MethodResult& result);
ZUVARO_ENGINE_EXPORT MethodResult decodeResult(const QByteArray& bytes);
}  // namespace MethodCodec

}  // namespace zuvaro::engine
