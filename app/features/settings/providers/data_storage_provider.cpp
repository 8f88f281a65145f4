/*
 * Keeps the user's download, gallery and traffic-counter settings as one published state backed by
 * preferences. Building the service publishes the defaults; a posted load then replaces them with
 * the stored values. Updates go the other way: a copy of the state with the change is published,
 * then the matching key is written. Download modes pass through one table that maps several
 * spellings to a fixed code, on load and on update alike, and the same table gives the mode order
 * and the labels.
 */
#include "app/features/settings/providers/data_storage_provider.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"

#include <QDebug>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One row of the mode table. State and preferences hold the code; labelKey is looked up in the
// translations and can differ from it, as with all_media and download_all_media. No spelling may
// stand in two rows, since the search takes the first hit.
struct DownloadMode {
    QString code;
    QStringList spellings;
    QString labelKey;
};

// Row order is the order downloadModeCodes() gives out, so moving a row moves it there too. The
// list is built on the first call and lives to the end of the program, which lets callers keep
// references into it.
const QList<DownloadMode>& downloadModes() {
    static const QList<DownloadMode> modes{
        {u"all_media"_s,
         {u"all_media"_s, u"Download All Media"_s, u"下载所有媒体"_s, u"下載所有媒體"_s},
         u"download_all_media"_s},
        {u"images_only"_s,
         {u"images_only"_s, u"Download Images Only"_s, u"仅下载图片"_s, u"僅下載圖片"_s},
         u"download_images_only"_s},
        {u"small_files_only"_s,
         {u"small_files_only"_s, u"Download Small Files Only"_s, u"仅下载小文件"_s, u"僅下載小檔案"_s},
         u"download_small_files_only"_s},
        {u"no_download"_s, {u"no_download"_s, u"No Download"_s, u"不下载"_s, u"不下載"_s}, u"no_download"_s},
    };
    return modes;
}

}  // namespace

// Presence decides, not truth: a given false or 0 replaces the current value, because value_or
// looks at whether the member is set.
DataStorageSettings DataStorageSettings::copyWith(const Change& change) const {
    DataStorageSettings next = *this;
    next.autoDownloadPhoto = change.autoDownloadPhoto.value_or(autoDownloadPhoto);
    next.autoDownloadVideo = change.autoDownloadVideo.value_or(autoDownloadVideo);
    next.autoDownloadFile = change.autoDownloadFile.value_or(autoDownloadFile);
    next.saveToGallery = change.saveToGallery.value_or(saveToGallery);
    next.wifiDownloadMode = change.wifiDownloadMode.value_or(wifiDownloadMode);
    next.mobileDownloadMode = change.mobileDownloadMode.value_or(mobileDownloadMode);
    next.roamingDownloadMode = change.roamingDownloadMode.value_or(roamingDownloadMode);
    next.networkUsageSent = change.networkUsageSent.value_or(networkUsageSent);
    next.networkUsageReceived = change.networkUsageReceived.value_or(networkUsageReceived);
    // This member is itself optional, so value_or, which needs a plain QString to fall back on,
    // does not fit; the copy already holds the current date or none.
    if (change.networkUsageLastReset)
        next.networkUsageLastReset = change.networkUsageLastReset;
    return next;
}

// The saver puts the stream's spacing back on return, so the effect of nospace() ends with this
// call.
QDebug operator<<(QDebug debug, const DataStorageSettings& s) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "DataStorageSettings(" << s.autoDownloadPhoto << ", " << s.autoDownloadVideo << ", "
                    << s.autoDownloadFile << ", " << s.saveToGallery << ", " << s.wifiDownloadMode << ", "
                    << s.mobileDownloadMode << ", " << s.roamingDownloadMode << ", " << s.networkUsageSent
                    << ", " << s.networkUsageReceived << ", " << s.networkUsageLastReset.value_or(u"none"_s)
                    << ')';
    return debug;
}

const QStringList& downloadModeCodes() {
    static const QStringList codes = [] {
        QStringList list;
        for (const DownloadMode& mode : downloadModes())
            list.append(mode.code);
        return list;
    }();
    return codes;
}

// The compare is exact after trimming, case included: " Download Images Only " gives images_only,
// while "IMAGES_ONLY" matches no row and comes back as it is. Callers must expect results outside
// the table.
QString normalizeDownloadMode(const QString& mode) {
    const QString trimmed = mode.trimmed();
    for (const DownloadMode& known : downloadModes()) {
        if (known.spellings.contains(trimmed))
            return known.code;
    }
    return trimmed;
}

// Normalizes first, so a spelling in one language can be shown in another: 不下载 gives no_download
// and then the text for that row's key in the wanted language.
QString downloadModeLabel(AppLanguage language, const QString& mode) {
    const QString code = normalizeDownloadMode(mode);
    for (const DownloadMode& known : downloadModes()) {
        if (known.code == code)
            return AppLocalizations(language).get(known.labelKey);
    }
    return mode;
}

// Binding the posted call to this drops it if the service is destroyed before the event loop gets
// to it. The preferences are kept by reference and must outlive the service.
DataStorageService::DataStorageService(Preferences& preferences, QObject* parent)
    : Notifier<DataStorageSettings>(DataStorageSettings{}, parent), m_preferences(preferences) {
    // Posted, so whoever made the holder sees the defaults first, as with a stored read.
    QMetaObject::invokeMethod(
        this, [this] { _loadSettings(); }, Qt::QueuedConnection);
}

// Fills a separate object and publishes it as the last step, so a read that throws leaves the
// published state whole, not half replaced.
void DataStorageService::_loadSettings() {
    try {
        // Fallbacks for the switches and modes come from a default-built object, so their values
        // stand in one place, the struct.
        const DataStorageSettings defaults;
        DataStorageSettings loaded;
        const Preferences& p = m_preferences;
        loaded.autoDownloadPhoto = p.readBool(autoPhotoKey()).value_or(defaults.autoDownloadPhoto);
        loaded.autoDownloadVideo = p.readBool(autoVideoKey()).value_or(defaults.autoDownloadVideo);
        loaded.autoDownloadFile = p.readBool(autoFileKey()).value_or(defaults.autoDownloadFile);
        loaded.saveToGallery = p.readBool(saveGalleryKey()).value_or(defaults.saveToGallery);
        // A stored 仅下载图片 becomes images_only in the state, but the preference is not rewritten
        // here; it keeps its text until the mode is next updated.
        loaded.wifiDownloadMode =
            normalizeDownloadMode(p.readString(wifiModeKey()).value_or(defaults.wifiDownloadMode));
        loaded.mobileDownloadMode =
            normalizeDownloadMode(p.readString(mobileModeKey()).value_or(defaults.mobileDownloadMode));
        loaded.roamingDownloadMode =
            normalizeDownloadMode(p.readString(roamingModeKey()).value_or(defaults.roamingDownloadMode));
        loaded.networkUsageSent = p.readInt(networkSentKey()).value_or(0);
        loaded.networkUsageReceived = p.readInt(networkReceivedKey()).value_or(0);
        loaded.networkUsageLastReset = p.readString(networkResetDateKey());
        setState(loaded);
    } catch (const std::exception& error) {
        debugPrint(u"[DataStorage] Error loading: "_s + QString::fromUtf8(error.what()));
    }
}

// The key must be the one _loadSettings() reads for the same member, or the choice is lost at the
// next start. The three switches below follow the same two steps.
void DataStorageService::updateAutoDownloadPhoto(bool value) {
    setState(state().copyWith({.autoDownloadPhoto = value}));
    m_preferences.setBool(autoPhotoKey(), value);
}

void DataStorageService::updateAutoDownloadVideo(bool value) {
    setState(state().copyWith({.autoDownloadVideo = value}));
    m_preferences.setBool(autoVideoKey(), value);
}

void DataStorageService::updateAutoDownloadFile(bool value) {
    setState(state().copyWith({.autoDownloadFile = value}));
    m_preferences.setBool(autoFileKey(), value);
}

void DataStorageService::updateSaveToGallery(bool value) {
    setState(state().copyWith({.saveToGallery = value}));
    m_preferences.setBool(saveGalleryKey(), value);
}

// The code is worked out once, so state and preference get the same text. An unknown mode is not
// refused; it is kept trimmed.
void DataStorageService::updateWifiDownloadMode(const QString& mode) {
    const QString code = normalizeDownloadMode(mode);
    setState(state().copyWith({.wifiDownloadMode = code}));
    m_preferences.setString(wifiModeKey(), code);
}

void DataStorageService::updateMobileDownloadMode(const QString& mode) {
    const QString code = normalizeDownloadMode(mode);
    setState(state().copyWith({.mobileDownloadMode = code}));
    m_preferences.setString(mobileModeKey(), code);
}

void DataStorageService::updateRoamingDownloadMode(const QString& mode) {
    const QString code = normalizeDownloadMode(mode);
    setState(state().copyWith({.roamingDownloadMode = code}));
    m_preferences.setString(roamingModeKey(), code);
}

// The clock is read once, so the published date and the stored one are equal. Counters and date
// change in one setState, so no listener sees zero counters beside the old date; the three writes
// follow one by one.
void DataStorageService::resetNetworkUsage() {
    const QString now = Clock::current().now().toLocalIso8601();
    setState(
        state().copyWith({.networkUsageSent = 0, .networkUsageReceived = 0, .networkUsageLastReset = now}));
    m_preferences.setInt(networkSentKey(), 0);
    m_preferences.setInt(networkReceivedKey(), 0);
    m_preferences.setString(networkResetDateKey(), now);
}

const Provider<DataStorageService> dataStorageProvider(QStringLiteral("dataStorageProvider"),
                                                       [](ProviderContainer& container) {
                                                           return std::make_unique<DataStorageService>(
                                                               container.read(preferencesProvider));
                                                       });

}  // namespace zuvaro::app

#include "moc_data_storage_provider.cpp"
