/*
 * Reads typed values out of a call's CBOR arguments and builds the small maps and errors that
 * plug-ins answer with. The readers share one lookup and then test the type strictly, so a wrong
 * type looks the same to the caller as a missing key.
 */
#include "plugins/method_arguments.h"

#include <QCborMap>

namespace zuvaro::plugins {

namespace {
// Arguments that are no map, like a missing key, give an undefined value, which fails the type
// tests of the readers.
QCborValue argument(const QCborValue& arguments, const QString& key) {
    return arguments.isMap() ? arguments.toMap().value(key) : QCborValue();
}
}  // namespace

std::optional<QString> stringArgument(const QCborValue& arguments, const QString& key) {
    const QCborValue value = argument(arguments, key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<double> numberArgument(const QCborValue& arguments, const QString& key) {
    const QCborValue value = argument(arguments, key);
    // CBOR keeps integers and reals apart, so both are tested. Integers beyond 2^53 may be
    // rounded.
    if (value.isInteger())
        return static_cast<double>(value.toInteger());
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

// Nothing is converted: 1 or "true" gives nullopt.
std::optional<bool> boolArgument(const QCborValue& arguments, const QString& key) {
    const QCborValue value = argument(arguments, key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

engine::MethodResult invalidArgument(const QString& message) {
    return engine::MethodResult::error(kInvalidArgument.toString(), message);
}

QCborMap sizeMap(const QSize& size) {
    return QCborMap{{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

QCborMap pointMap(const QPoint& point) {
    return QCborMap{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

}  // namespace zuvaro::plugins
