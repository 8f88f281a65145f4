/*
 * Translates calls and results to CBOR bytes and back. Each encoder has a decoder that must agree
 * with it on the map keys, the tags and the order of array elements. Malformed input does not
 * throw: a bad call becomes nullopt, and a bad reply becomes an error result with the code
 * "bad-reply". "Not implemented" travels as zero bytes, which no encoded result can be mistaken
 * for.
 */
#include "engine/method_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QDebug>

namespace zuvaro::engine {

namespace {
const QString kMethodKey = QStringLiteral("method");
const QString kArgsKey = QStringLiteral("args");
// The tag is the first array element and decides how the rest is read: success(7) travels as [0,
// 7].
constexpr qint64 kSuccessTag = 0;
constexpr qint64 kErrorTag = 1;
}  // namespace

MethodResult MethodResult::success(QCborValue value) {
    MethodResult result;
    result.m_kind = Kind::Success;
    result.m_value = std::move(value);
    return result;
}

MethodResult MethodResult::error(QString code, QString message, QCborValue details) {
    MethodResult result;
    result.m_kind = Kind::Error;
    result.m_errorCode = std::move(code);
    result.m_errorMessage = std::move(message);
    // Details share m_value with a success value, so check the kind before reading value().
    result.m_value = std::move(details);
    return result;
}

MethodResult MethodResult::notImplemented() {
    // A default-constructed result already has the kind NotImplemented.
    return MethodResult();
}

QDebug operator<<(QDebug debug, const MethodResult& result) {
    QDebugStateSaver saver(debug);
    debug.nospace();
    switch (result.kind()) {
        case MethodResult::Kind::Success:
            debug << "MethodResult::success(" << result.value() << ')';
            break;
        case MethodResult::Kind::Error:
            debug << "MethodResult::error(" << result.errorCode() << ", " << result.errorMessage() << ", "
                  << result.errorDetails() << ')';
            break;
        case MethodResult::Kind::NotImplemented:
            debug << "MethodResult::notImplemented()";
            break;
    }
    return debug;
}

namespace MethodCodec {

QByteArray encodeCall(const MethodCall& call) {
    QCborMap map;
    map.insert(kMethodKey, call.method);
    map.insert(kArgsKey, call.arguments);
    return map.toCborValue().toCbor();
}

std::optional<MethodCall> decodeCall(const QByteArray& bytes) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    const QCborValue method = map.value(kMethodKey);
    // A missing key yields an undefined value, which is not a string, so a call without a method
    // is rejected. Missing arguments are accepted and stay undefined.
    if (!method.isString())
        return std::nullopt;
    return MethodCall{method.toString(), map.value(kArgsKey)};
}

QByteArray encodeResult(const MethodResult& result) {
    switch (result.kind()) {
        case MethodResult::Kind::Success:
            return QCborValue(QCborArray{kSuccessTag, result.value()}).toCbor();
        case MethodResult::Kind::Error:
            return QCborValue(QCborArray{kErrorTag, result.errorCode(), result.errorMessage(),
                                         result.errorDetails()})
                .toCbor();
        case MethodResult::Kind::NotImplemented:
            break;
    }
    return {};
}

MethodResult decodeResult(const QByteArray& bytes) {
    // Must come before parsing: the parser reports empty input as an error, which would turn "not
    // implemented" into "bad-reply".
    if (bytes.isEmpty())
        return MethodResult::notImplemented();
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    // A value that is not an array converts to an empty one, so the check below also catches a map
    // or a plain number.
    const QCborArray array = value.toArray();
    if (error.error != QCborError::NoError || array.isEmpty())
        return MethodResult::error(QStringLiteral("bad-reply"),
                                   QStringLiteral("The reply could not be decoded"));
    // The default of -1 matches neither tag, so a text tag is not taken for success, as it would
    // be with a default of 0.
    if (array.at(0).toInteger(-1) == kSuccessTag)
        return MethodResult::success(array.at(1));
    // Elements past the end read as undefined: [1, "x"] gives the code "x", an empty message and
    // undefined details.
    if (array.at(0).toInteger(-1) == kErrorTag)
        return MethodResult::error(array.at(1).toString(), array.at(2).toString(), array.at(3));
    return MethodResult::error(QStringLiteral("bad-reply"), QStringLiteral("The reply could not be decoded"));
}

}  // namespace MethodCodec
}  // namespace zuvaro::engine
