#include "app/core/services/preference_write.h"

#include "framework/preferences.h"

#include <QFileInfo>

namespace zuvaro::app {

void writePreferenceString(Preferences& preferences, const QString& key, const QString& value) {
    preferences.setString(key, value);
    const QFileInfo file(preferences.filePath());
    if (!file.isFile() || !file.isWritable()) {
        throw PreferenceWriteError(QStringLiteral("Could not write the preference %1 to %2")
                                       .arg(key, file.filePath())
                                       .toStdString());
    }
}

}  // namespace zuvaro::app
