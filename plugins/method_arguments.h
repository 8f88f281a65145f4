#pragma once

#include "engine/method_codec.h"

#include <QCborMap>
#include <QCborValue>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace zuvaro::plugins {

// Error codes shared by the host plug-ins.
inline constexpr QStringView kInvalidArgument = u"invalid-argument";

// Readers of a call's argument map ({"key": value}); nullopt when the key is missing or
// holds another kind of value.
std::optional<QString> stringArgument(const QCborValue& arguments, const QString& key);
// Integers and reals alike.
std::optional<double> numberArgument(const QCborValue& arguments, const QString& key);
std::optional<bool> boolArgument(const QCborValue& arguments, const QString& key);

engine::MethodResult invalidArgument(const QString& message);

// Geometry as the channels carry it: {"width", "height"} and {"x", "y"}.
QCborMap sizeMap(const QSize& size);
QCborMap pointMap(const QPoint& point);

}  // namespace zuvaro::plugins
