#pragma once

#include <QString>

#include <stdexcept>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// A preference that did not reach the preferences file.
class PreferenceWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `value` under `key` and throws PreferenceWriteError when the preferences file cannot
// take it (Preferences::isWritable): Preferences saves on its worker and only logs a failed
// save, and callers that must pass the failure on need to see it at once.
void writePreferenceString(Preferences& preferences, const QString& key, const QString& value);
void writePreferenceBool(Preferences& preferences, const QString& key, bool value);
void writePreferenceInt(Preferences& preferences, const QString& key, qint64 value);

}  // namespace zuvaro::app
