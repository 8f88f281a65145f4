#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QDebug;

namespace zuvaro {
class Preferences;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class AuthService;

// What PrivacySettings::copyWith replaces; an absent member keeps the current value.
struct PrivacySettingsChange {
    std::optional<QString> lastSeenVisibility;
    std::optional<QString> phoneVisibility;
    std::optional<QString> groupInvitePermission;
    std::optional<bool> allowPhoneSearch;
    std::optional<bool> allowShortIdSearch;
    std::optional<bool> deviceLockEnabled;
    std::optional<bool> twoStepEnabled;
    std::optional<bool> biometricEnabled;
    std::optional<bool> appLockEnabled;
    std::optional<QString> autoLockTime;
    std::optional<QString> autoDeleteAccount;
};

// The privacy and security options of the signed-in user.
struct PrivacySettings {
    QString lastSeenVisibility = QStringLiteral("everyone");
    QString phoneVisibility = QStringLiteral("contacts");
    QString groupInvitePermission = QStringLiteral("everyone");
    bool allowPhoneSearch = true;
    bool allowShortIdSearch = true;
    bool deviceLockEnabled = false;
    bool twoStepEnabled = false;
    bool biometricEnabled = false;
    bool appLockEnabled = false;
    QString autoLockTime = QStringLiteral("immediately");
    QString autoDeleteAccount = QStringLiteral("6_months");

    PrivacySettings copyWith(const PrivacySettingsChange& change) const;
    // The service's object over `current`: the visibilities and auto-delete when present and
    // not null (text, else std::invalid_argument is thrown), the four switches only as JSON
    // booleans; biometric, app lock and auto-lock always from `current`.
    static PrivacySettings fromJson(const QJsonObject& json, const PrivacySettings& current);

    friend bool operator==(const PrivacySettings&, const PrivacySettings&) = default;
};

QDebug operator<<(QDebug debug, const PrivacySettings& settings);

// The vocabularies: normalisers map the accepted spellings to the codes (anything else comes
// back trimmed), labels follow the current language, server values are what the service reads.
// A value that is no code passes through labels and server values unchanged.
QString _normalizePrivacyVisibility(const QString& value);
QString _privacyVisibilityLabel(const QString& value);
QString _privacyVisibilityServerValue(const QString& value);
QString _normalizeAutoLockValue(const QString& value);
QString _autoLockLabel(const QString& value);
QString _normalizeAutoDeleteValue(const QString& value);
QString _autoDeleteLabel(const QString& value);
QString _autoDeleteServerValue(const QString& value);
// The pickers' orders.
QStringList privacyVisibilityOrder();
QStringList autoLockOrder();
QStringList autoDeleteOrder();

// How a change that reaches the service ended: refused or failed changes are put back and
// carry the text to show.
struct PrivacyChangeOutcome {
    bool ok = true;
    QString message;  // localized, when not ok
};

// Holds the privacy options of the signed-in account. The eight options the service mirrors
// are kept per account (accountScopedKey over the "privacy_" names); biometric, app lock and
// auto-lock per installation, as the app lock reads them. A change of signed-in account resets
// to the defaults and loads again; nothing is read or written while nobody is signed in. Every
// operation publishes before it writes and before it sends; operations are not serialised,
// and a refused change puts back the value its own operation replaced. UI thread only.
class PrivacySettingsService : public Notifier<PrivacySettings> {
    Q_OBJECT

public:
    static const QString kLastSeenKey;       // "privacy_last_seen"
    static const QString kPhoneKey;          // "privacy_phone"
    static const QString kGroupsKey;         // "privacy_groups"
    static const QString kPhoneSearchKey;    // "privacy_allow_phone_search"
    static const QString kShortIdSearchKey;  // "privacy_allow_short_id_search"
    static const QString kDeviceLockKey;     // "privacy_device_lock"
    static const QString kTwoStepKey;        // "privacy_two_step"
    static const QString kBiometricKey;      // "privacy_biometric"
    static const QString kAppLockKey;        // "privacy_app_lock"
    static const QString kAutoLockKey;       // "privacy_auto_lock"
    static const QString kAutoDeleteKey;     // "privacy_auto_delete"

    PrivacySettingsService(api::ApiClient& api, Preferences& preferences, AuthService& auth,
                           QObject* parent = nullptr);

    QCoro::Task<PrivacyChangeOutcome> updateLastSeenVisibility(QString value);
    QCoro::Task<PrivacyChangeOutcome> updatePhoneVisibility(QString value);
    QCoro::Task<PrivacyChangeOutcome> updateGroupInvitePermission(QString value);
    QCoro::Task<PrivacyChangeOutcome> updateAutoDeleteAccount(QString value);
    QCoro::Task<PrivacyChangeOutcome> updateAllowPhoneSearch(bool value);
    QCoro::Task<PrivacyChangeOutcome> updateAllowShortIdSearch(bool value);
    QCoro::Task<PrivacyChangeOutcome> updateDeviceLock(bool value);
    // Local only.
    QCoro::Task<void> updateTwoStep(bool value);
    QCoro::Task<void> updateBiometric(bool value);
    QCoro::Task<void> updateAppLock(bool value);
    QCoro::Task<void> updateAutoLockTime(QString value);

    // The key of `base` for the signed-in account (the base itself for the per-installation
    // keys); empty while nobody is signed in.
    QString storageKey(const QString& base) const;
    QString accountId() const { return m_accountId; }
    // Whether the load of this account is still waiting for the service.
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loaded();

private:
    enum class Field { lastSeen, phone, groups, phoneSearch, shortIdSearch, deviceLock, twoStep, autoDelete };
    void onAuthChanged();
    QCoro::Task<void> _loadSettings(quint64 generation);
    void _saveSettingsToPrefs(const PrivacySettings& settings);
    QCoro::Task<PrivacyChangeOutcome> _syncToServer(QString serviceKey, QJsonValue value, QString logPrefix);
    QCoro::Task<PrivacyChangeOutcome> updateText(Field field, QString value);
    QCoro::Task<PrivacyChangeOutcome> updateSwitch(Field field, bool value);
    void writeText(const QString& base, const QString& value);
    void writeBool(const QString& base, bool value);
    static QString baseKey(Field field);
    static QString serviceKey(Field field);
    static PrivacySettings withField(const PrivacySettings& settings, Field field, const QJsonValue& value);
    static QJsonValue fieldValue(const PrivacySettings& settings, Field field);

    api::ApiClient& m_api;
    Preferences& m_preferences;
    AuthService& m_auth;
    QString m_accountId;
    quint64 m_generation = 0;
    bool m_loading = false;
    // The fields changed while the load waits: the user's choice is newer than its answer.
    QList<Field> m_changedDuringLoad;
};

extern const Provider<PrivacySettingsService> privacySettingsProvider;

}  // namespace zuvaro::app
