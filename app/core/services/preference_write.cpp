/*
 * Hands a value to Preferences and then asks at once whether the store is writable, turning a no
 * into a PreferenceWriteError that names the key and the file path. The writers differ only in the
 * value's type.
 */
#include "app/core/services/preference_write.h"

#include "framework/preferences.h"

namespace zuvaro::app {

namespace {

// Called after the setter, so the value has already been handed to Preferences when this throws.
void checkPreferenceWritten(const Preferences& preferences, const QString& key) {
    if (!preferences.isWritable()) {
        throw PreferenceWriteError(QStringLiteral("Could not write the preference %1 to %2")
                                       .arg(key, preferences.filePath())
                                       .toStdString());
    }
}

}  // namespace

void writePreferenceString(Preferences& preferences, const QString& key, const QString& value) {
    preferences.setString(key, value);
    checkPreferenceWritten(preferences, key);
}

void writePreferenceBool(Preferences& preferences, const QString& key, bool value) {
    preferences.setBool(key, value);
    checkPreferenceWritten(preferences, key);
}

void writePreferenceInt(Preferences& preferences, const QString& key, qint64 value) {
    preferences.setInt(key, value);
    checkPreferenceWritten(preferences, key);
}

}  // namespace zuvaro::app
