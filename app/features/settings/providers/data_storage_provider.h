#pragma once

#include "app/core/i18n/app_language.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The user's data and storage choices. A record of them only: nothing else in the client
// reads them yet, and nothing adds to the two traffic counters but a reset to 0.
struct DataStorageSettings {
    bool autoDownloadPhoto = true;
    bool autoDownloadVideo = false;
    bool autoDownloadFile = false;
    bool saveToGallery = false;
    QString wifiDownloadMode = QStringLiteral("all_media");
    QString mobileDownloadMode = QStringLiteral("images_only");
    QString roamingDownloadMode = QStringLiteral("no_download");
    qint64 networkUsageSent = 0;
    qint64 networkUsageReceived = 0;
    // Local time of the last reset, ISO 8601 without a zone; none until the first reset.
    std::optional<QString> networkUsageLastReset;

    // An absent member keeps the current value (so a reset date never goes back to none).
    struct Change {
        std::optional<bool> autoDownloadPhoto;
        std::optional<bool> autoDownloadVideo;
        std::optional<bool> autoDownloadFile;
        std::optional<bool> saveToGallery;
        std::optional<QString> wifiDownloadMode;
        std::optional<QString> mobileDownloadMode;
        std::optional<QString> roamingDownloadMode;
        std::optional<qint64> networkUsageSent;
        std::optional<qint64> networkUsageReceived;
        std::optional<QString> networkUsageLastReset;
    };
    DataStorageSettings copyWith(const Change& change) const;

    friend bool operator==(const DataStorageSettings&, const DataStorageSettings&) = default;
};

QDebug operator<<(QDebug debug, const DataStorageSettings& settings);

// The four download-mode codes, in the pickers' order.
const QStringList& downloadModeCodes();
// Trimmed; the exact spellings of a code (the code, and its English, simplified and traditional
// Chinese texts) give the code; anything else comes back trimmed.
QString normalizeDownloadMode(const QString& mode);
// The label of the mode's code in `language`; a mode that is no code, as given (untrimmed).
QString downloadModeLabel(AppLanguage language, const QString& mode);

// Holds the data and storage choices of the installation ("storage_" keys). The stored values
// are loaded once, when the holder is made; each update publishes at once, then writes.
class DataStorageService : public Notifier<DataStorageSettings> {
    Q_OBJECT

public:
    static QString autoPhotoKey() { return QStringLiteral("storage_auto_photo"); }
    static QString autoVideoKey() { return QStringLiteral("storage_auto_video"); }
    static QString autoFileKey() { return QStringLiteral("storage_auto_file"); }
    static QString saveGalleryKey() { return QStringLiteral("storage_save_gallery"); }
    static QString wifiModeKey() { return QStringLiteral("storage_wifi_mode"); }
    static QString mobileModeKey() { return QStringLiteral("storage_mobile_mode"); }
    static QString roamingModeKey() { return QStringLiteral("storage_roaming_mode"); }
    static QString networkSentKey() { return QStringLiteral("storage_network_sent"); }
    static QString networkReceivedKey() { return QStringLiteral("storage_network_received"); }
    static QString networkResetDateKey() { return QStringLiteral("storage_network_reset_date"); }

    explicit DataStorageService(Preferences& preferences, QObject* parent = nullptr);

    void updateAutoDownloadPhoto(bool value);
    void updateAutoDownloadVideo(bool value);
    void updateAutoDownloadFile(bool value);
    void updateSaveToGallery(bool value);
    void updateWifiDownloadMode(const QString& mode);
    void updateMobileDownloadMode(const QString& mode);
    void updateRoamingDownloadMode(const QString& mode);
    // Both counters to 0 and the reset date to now (the app's clock, local time).
    void resetNetworkUsage();

private:
    // A stored value of another kind ends the load: the defaults stay, the error is logged.
    void _loadSettings();

    Preferences& m_preferences;
};

extern const Provider<DataStorageService> dataStorageProvider;

}  // namespace zuvaro::app
