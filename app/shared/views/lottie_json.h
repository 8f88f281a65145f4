#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace zuvaro::app {

// Compact JSON text of an animation document in the key order the renderer needs: in every
// object "ty" comes first (rlottie reads an item's type before its properties), the other
// keys follow in name order. QJsonDocument alone would put "ty" among the others.
QByteArray lottieJsonText(const QJsonObject& document);

}  // namespace zuvaro::app
