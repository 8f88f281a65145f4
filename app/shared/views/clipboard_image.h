#pragma once

#include <QByteArray>

#include <QCoroTask>

#include <optional>

namespace zuvaro::app {

// The bytes of an image the user copied: the copied image data if there is any, else the first
// copied file with an image extension (".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp",
// ".heic", ".heif", any case) that exists and is not empty. Asks the "pasteboard" plug-in;
// any failure gives nothing, silently.
QCoro::Task<std::optional<QByteArray>> readImageFromClipboard();

}  // namespace zuvaro::app
