#pragma once

#include <QString>

#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// A stored value of the asked kind, or nothing when the key is absent or holds another kind.
std::optional<QString> storedString(const Preferences& preferences, const QString& key);
std::optional<qint64> storedInt(const Preferences& preferences, const QString& key);

}  // namespace zuvaro::app
