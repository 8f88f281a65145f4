#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zuvaro::app {

// The in-app location of a conversation: "/chat/" + the id as one encoded path segment,
// "?name=" + the name and "&type=" + the type word ("private", "group", "channel"), then
// "&avatar=" + the avatar when there is one; name, type and avatar are encoded as query
// components. Every screen that opens a chat by its location builds it here.
QString buildChatLocation(const QString& chatId, const QString& name, QStringView type,
                          const std::optional<QString>& avatar = std::nullopt);

}  // namespace zuvaro::app
