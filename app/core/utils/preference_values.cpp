#include "app/core/utils/preference_values.h"

#include "framework/preferences.h"

namespace zuvaro::app {

// Preferences answers the default for a value of another kind; two different defaults tell
// "stored with this kind" from "absent or of another kind".

std::optional<QString> storedString(const Preferences& preferences, const QString& key) {
    if (!preferences.contains(key)) {
        return std::nullopt;
    }
    const QString first = preferences.getString(key, QStringLiteral("a"));
    const QString second = preferences.getString(key, QStringLiteral("b"));
    if (first != second) {
        return std::nullopt;
    }
    return first;
}

std::optional<qint64> storedInt(const Preferences& preferences, const QString& key) {
    if (!preferences.contains(key)) {
        return std::nullopt;
    }
    const qint64 first = preferences.getInt(key, 0);
    const qint64 second = preferences.getInt(key, 1);
    if (first != second) {
        return std::nullopt;
    }
    return first;
}

}  // namespace zuvaro::app
