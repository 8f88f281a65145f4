#pragma once

#include <QString>

#include <optional>

namespace zuvaro::app {

// Copies a picture the user picked into the app's chat-background folder under a new name of
// its own (never over an existing file) and gives the copy's path; nothing when it cannot.
// The picked file is only read.
std::optional<QString> importChatBackgroundImage(const QString& pickedPath);

}  // namespace zuvaro::app
