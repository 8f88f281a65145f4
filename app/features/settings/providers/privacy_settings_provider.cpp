/*
 * Keeps the privacy settings of the signed-in account in step between the published state, the
 * preferences and the service at /user/privacy. A load publishes the stored values first, then
 * merges the service's answer and stores the result. Updates that go to the service publish and
 * store at once, send one field, and put the old value back on failure; two-step, biometric, app
 * lock and auto lock stay local. m_generation ties work in flight to the account it began for, and
 * m_changedDuringLoad protects choices made while a load waits. Vocabulary tables turn spellings
 * into codes, labels and service texts.
 */
#include "app/features/settings/providers/privacy_settings_provider.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QDebug>
#include <QJsonDocument>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One row of a vocabulary. State and preferences hold the code, a label is one of the three
// language texts, and the service gets the server text. Where server is set it must also be among
// the spellings, so that the service's own text turns back into the code.
struct PrivacyVocabularyEntry {
    QString code;
    QStringList spellings;
    QString en, zhCN, zhTW;
    QString server;  // empty: local only
};

// The service text is the simplified Chinese one: contacts goes out as 联系人, and that text read
// back gives contacts again. Row order is the order privacyVisibilityOrder() returns.
const QList<PrivacyVocabularyEntry>& visibilityVocabulary() {
    static const QList<PrivacyVocabularyEntry> entries{
        {u"everyone"_s,
         {u"everyone"_s, u"Everyone"_s, u"Everybody"_s, u"所有人"_s},
         u"Everybody"_s,
         u"所有人"_s,
         u"所有人"_s,
         u"所有人"_s},
        {u"contacts"_s,
         {u"contacts"_s, u"Contacts"_s, u"My Contacts"_s, u"联系人"_s, u"聯絡人"_s},
         u"My Contacts"_s,
         u"联系人"_s,
         u"聯絡人"_s,
         u"联系人"_s},
        {u"nobody"_s, {u"nobody"_s, u"Nobody"_s, u"无"_s, u"無"_s}, u"Nobody"_s, u"无"_s, u"無"_s, u"无"_s},
    };
    return entries;
}

// The server texts stay empty because the auto-lock time is not sent. Spaces inside a spelling
// count: "1 minute" is found, the same with two spaces between is not, since trimming touches only
// the ends.
const QList<PrivacyVocabularyEntry>& autoLockVocabulary() {
    static const QList<PrivacyVocabularyEntry> entries{
        {u"immediately"_s,
         {u"immediately"_s, u"Immediately"_s, u"立即"_s},
         u"Immediately"_s,
         u"立即"_s,
         u"立即"_s,
         {}},
        {u"1_minute"_s,
         {u"1_minute"_s, u"1 minute"_s, u"1 分钟"_s, u"1 分鐘"_s},
         u"1 minute"_s,
         u"1 分钟"_s,
         u"1 分鐘"_s,
         {}},
        {u"5_minutes"_s,
         {u"5_minutes"_s, u"5 minutes"_s, u"5 分钟"_s, u"5 分鐘"_s},
         u"5 minutes"_s,
         u"5 分钟"_s,
         u"5 分鐘"_s,
         {}},
        {u"1_hour"_s,
         {u"1_hour"_s, u"1 hour"_s, u"1 小时"_s, u"1 小時"_s},
         u"1 hour"_s,
         u"1 小时"_s,
         u"1 小時"_s,
         {}},
        {u"5_hours"_s,
         {u"5_hours"_s, u"5 hours"_s, u"5 小时"_s, u"5 小時"_s},
         u"5 hours"_s,
         u"5 小时"_s,
         u"5 小時"_s,
         {}},
    };
    return entries;
}

// Number and unit are one fixed text and are not parsed: 6_months goes out as 6 个月, while "7
// months" has no row and passes through unchanged.
const QList<PrivacyVocabularyEntry>& autoDeleteVocabulary() {
    static const QList<PrivacyVocabularyEntry> entries{
        {u"1_month"_s,
         {u"1_month"_s, u"1 month"_s, u"1 个月"_s, u"1 個月"_s},
         u"1 month"_s,
         u"1 个月"_s,
         u"1 個月"_s,
         u"1 个月"_s},
        {u"3_months"_s,
         {u"3_months"_s, u"3 months"_s, u"3 个月"_s, u"3 個月"_s},
         u"3 months"_s,
         u"3 个月"_s,
         u"3 個月"_s,
         u"3 个月"_s},
        {u"6_months"_s,
         {u"6_months"_s, u"6 months"_s, u"6 个月"_s, u"6 個月"_s},
         u"6 months"_s,
         u"6 个月"_s,
         u"6 個月"_s,
         u"6 个月"_s},
        {u"12_months"_s,
         {u"12_months"_s, u"12 months"_s, u"12 个月"_s, u"12 個月"_s},
         u"12 months"_s,
         u"12 个月"_s,
         u"12 個月"_s,
         u"12 个月"_s},
    };
    return entries;
}

// Exact and case-sensitive after trimming: " Everybody " gives everyone. An unknown value is kept,
// not replaced by a default. A code comes out as itself, so normalizing twice does no harm, as
// happens when a loaded value is saved.
QString normalizeInVocabulary(const QList<PrivacyVocabularyEntry>& vocabulary, const QString& value) {
    const QString trimmed = value.trimmed();
    for (const PrivacyVocabularyEntry& entry : vocabulary) {
        if (entry.spellings.contains(trimmed))
            return entry.code;
    }
    return trimmed;
}

// Returns a pointer into the list passed in, so that list must outlive it; the callers here pass
// the static tables. Null means the value has no row.
const PrivacyVocabularyEntry* findInVocabulary(const QList<PrivacyVocabularyEntry>& vocabulary,
                                               const QString& value) {
    const QString code = normalizeInVocabulary(vocabulary, value);
    for (const PrivacyVocabularyEntry& entry : vocabulary) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// An unknown value is shown as it was given, untrimmed, so the label does not go blank.
QString vocabularyLabel(const QList<PrivacyVocabularyEntry>& vocabulary, const QString& value) {
    const PrivacyVocabularyEntry* entry = findInVocabulary(vocabulary, value);
    return entry ? pickText(entry->en, entry->zhCN, entry->zhTW) : value;
}

// For a known auto-lock value this would give an empty text, so only the visibility and
// auto-delete tables are used with it.
QString vocabularyServerValue(const QList<PrivacyVocabularyEntry>& vocabulary, const QString& value) {
    const PrivacyVocabularyEntry* entry = findInVocabulary(vocabulary, value);
    return entry ? entry->server : value;
}

QStringList vocabularyOrder(const QList<PrivacyVocabularyEntry>& vocabulary) {
    QStringList codes;
    for (const PrivacyVocabularyEntry& entry : vocabulary)
        codes.append(entry.code);
    return codes;
}

// A text field of the service's object: present and not null must be text.
QString privacyTextFrom(const QJsonObject& json, const QString& key, const QString& current) {
    // QJsonObject gives Undefined for an absent key, so absent and null are handled alike.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return current;
    // Throwing ends the whole merge: fromJson() is left before it returns anything, and
    // _loadSettings() catches the error with the state as it was.
    if (!value.isString())
        throw std::invalid_argument(QString(u"\""_s + key + u"\" is no text"_s).toStdString());
    return value.toString();
}

// More lenient than the text fields: a value of another type, such as 1 or "true", counts as
// absent and does not throw.
bool privacyBoolFrom(const QJsonObject& json, const QString& key, bool current) {
    const QJsonValue value = json.value(key);
    return value.isBool() ? value.toBool() : current;
}

// An empty message is passed on as nullopt, so it reads as no message at all beside the fallback
// texts.
QString privacyFailureText(const QString& message) {
    return localizeServerMessage(
        message.isEmpty() ? std::nullopt : std::optional<QString>(message),
        {u"Operation failed. Please try again."_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s});
}

}  // namespace

// The functions from here to autoDeleteOrder() bind the shared lookups to one table each, so
// callers never handle the tables themselves.
QString _normalizePrivacyVisibility(const QString& value) {
    return normalizeInVocabulary(visibilityVocabulary(), value);
}
QString _privacyVisibilityLabel(const QString& value) {
    return vocabularyLabel(visibilityVocabulary(), value);
}
QString _privacyVisibilityServerValue(const QString& value) {
    return vocabularyServerValue(visibilityVocabulary(), value);
}
QString _normalizeAutoLockValue(const QString& value) {
    return normalizeInVocabulary(autoLockVocabulary(), value);
}
QString _autoLockLabel(const QString& value) {
    return vocabularyLabel(autoLockVocabulary(), value);
}
QString _normalizeAutoDeleteValue(const QString& value) {
    return normalizeInVocabulary(autoDeleteVocabulary(), value);
}
QString _autoDeleteLabel(const QString& value) {
    return vocabularyLabel(autoDeleteVocabulary(), value);
}
QString _autoDeleteServerValue(const QString& value) {
    return vocabularyServerValue(autoDeleteVocabulary(), value);
}
QStringList privacyVisibilityOrder() {
    return vocabularyOrder(visibilityVocabulary());
}
QStringList autoLockOrder() {
    return vocabularyOrder(autoLockVocabulary());
}
QStringList autoDeleteOrder() {
    return vocabularyOrder(autoDeleteVocabulary());
}

// Nothing is normalized here, so a text must already be a code when it comes in.
PrivacySettings PrivacySettings::copyWith(const PrivacySettingsChange& c) const {
    PrivacySettings next = *this;
    next.lastSeenVisibility = c.lastSeenVisibility.value_or(lastSeenVisibility);
    next.phoneVisibility = c.phoneVisibility.value_or(phoneVisibility);
    next.groupInvitePermission = c.groupInvitePermission.value_or(groupInvitePermission);
    next.allowPhoneSearch = c.allowPhoneSearch.value_or(allowPhoneSearch);
    next.allowShortIdSearch = c.allowShortIdSearch.value_or(allowShortIdSearch);
    next.deviceLockEnabled = c.deviceLockEnabled.value_or(deviceLockEnabled);
    next.twoStepEnabled = c.twoStepEnabled.value_or(twoStepEnabled);
    next.biometricEnabled = c.biometricEnabled.value_or(biometricEnabled);
    next.appLockEnabled = c.appLockEnabled.value_or(appLockEnabled);
    next.autoLockTime = c.autoLockTime.value_or(autoLockTime);
    next.autoDeleteAccount = c.autoDeleteAccount.value_or(autoDeleteAccount);
    return next;
}

// Builds on current: a field missing from the answer falls back to its current value.
// biometricEnabled, appLockEnabled and autoLockTime are not read from the answer and carry over. A
// last_seen_visibility of 无 becomes nobody.
PrivacySettings PrivacySettings::fromJson(const QJsonObject& json, const PrivacySettings& current) {
    PrivacySettings next = current;
    next.lastSeenVisibility = _normalizePrivacyVisibility(
        privacyTextFrom(json, u"last_seen_visibility"_s, current.lastSeenVisibility));
    next.phoneVisibility =
        _normalizePrivacyVisibility(privacyTextFrom(json, u"phone_visibility"_s, current.phoneVisibility));
    next.groupInvitePermission = _normalizePrivacyVisibility(
        privacyTextFrom(json, u"group_invite_permission"_s, current.groupInvitePermission));
    next.allowPhoneSearch = privacyBoolFrom(json, u"allow_phone_search"_s, current.allowPhoneSearch);
    next.allowShortIdSearch = privacyBoolFrom(json, u"allow_short_id_search"_s, current.allowShortIdSearch);
    next.deviceLockEnabled = privacyBoolFrom(json, u"device_lock_enabled"_s, current.deviceLockEnabled);
    next.twoStepEnabled = privacyBoolFrom(json, u"two_step_enabled"_s, current.twoStepEnabled);
    next.autoDeleteAccount =
        _normalizeAutoDeleteValue(privacyTextFrom(json, u"auto_delete_account"_s, current.autoDeleteAccount));
    return next;
}

// Prints the values without names, in the order copyWith() sets them.
QDebug operator<<(QDebug debug, const PrivacySettings& s) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "PrivacySettings(" << s.lastSeenVisibility << ", " << s.phoneVisibility << ", "
                    << s.groupInvitePermission << ", " << s.allowPhoneSearch << ", " << s.allowShortIdSearch
                    << ", " << s.deviceLockEnabled << ", " << s.twoStepEnabled << ", " << s.biometricEnabled
                    << ", " << s.appLockEnabled << ", " << s.autoLockTime << ", " << s.autoDeleteAccount
                    << ')';
    return debug;
}

// Base names of the preference keys; storageKey() turns them into the real ones. Changing a name
// cuts off the values already stored under it, which then read as defaults.
const QString PrivacySettingsService::kLastSeenKey = u"privacy_last_seen"_s;
const QString PrivacySettingsService::kPhoneKey = u"privacy_phone"_s;
const QString PrivacySettingsService::kGroupsKey = u"privacy_groups"_s;
const QString PrivacySettingsService::kPhoneSearchKey = u"privacy_allow_phone_search"_s;
const QString PrivacySettingsService::kShortIdSearchKey = u"privacy_allow_short_id_search"_s;
const QString PrivacySettingsService::kDeviceLockKey = u"privacy_device_lock"_s;
const QString PrivacySettingsService::kTwoStepKey = u"privacy_two_step"_s;
// This key and the next two are used as they stand, shared by the accounts of the installation;
// the others are scoped to the account.
const QString PrivacySettingsService::kBiometricKey = u"privacy_biometric"_s;
const QString PrivacySettingsService::kAppLockKey = u"privacy_app_lock"_s;
const QString PrivacySettingsService::kAutoLockKey = u"privacy_auto_lock"_s;
const QString PrivacySettingsService::kAutoDeleteKey = u"privacy_auto_delete"_s;

// Keeps references to the client, the preferences and the auth service, which must outlive it.
// With no account signed in no load starts, and the defaults stay until onAuthChanged() sees an
// account.
PrivacySettingsService::PrivacySettingsService(api::ApiClient& api, Preferences& preferences,
                                               AuthService& auth, QObject* parent)
    : Notifier<PrivacySettings>(PrivacySettings{}, parent)
    , m_api(api)
    , m_preferences(preferences)
    , m_auth(auth) {
    connect(&auth, &NotifierBase::stateChanged, this, &PrivacySettingsService::onAuthChanged);
    m_accountId = auth.state().accountId();
    if (!m_accountId.isEmpty())
        fireAndForget(_loadSettings(m_generation));
}

// Acts only when the account id differs; an auth change that keeps the account leaves the state
// and a running load alone.
void PrivacySettingsService::onAuthChanged() {
    const QString account = m_auth.state().accountId();
    if (account == m_accountId)
        return;
    // Another account (or none): nothing of the previous one stays.
    m_accountId = account;
    // Outdates the work in flight. A load that began at generation 3 finds 4 after its wait and
    // stops, and an update that fails late does not put its old value into the new account's
    // state.
    ++m_generation;
    m_loading = false;
    m_changedDuringLoad.clear();
    // Published after the members are reset, so a listener that calls back in meets the new
    // account id and generation.
    setState(PrivacySettings{});
    if (!m_accountId.isEmpty())
        fireAndForget(_loadSettings(m_generation));
}

// An empty result means there is no account to store for, which the two writers below take as a
// reason to skip.
QString PrivacySettingsService::storageKey(const QString& base) const {
    if (base == kBiometricKey || base == kAppLockKey || base == kAutoLockKey)
        return base;
    return m_accountId.isEmpty() ? QString() : api::accountScopedKey(base, m_accountId);
}

// The key test alone does not cover the device-wide names, whose key is never empty, so the
// account is tested as well: without one, nothing is written through here.
void PrivacySettingsService::writeText(const QString& base, const QString& value) {
    const QString key = storageKey(base);
    if (!key.isEmpty() && !m_accountId.isEmpty())
        m_preferences.setString(key, value);
}

void PrivacySettingsService::writeBool(const QString& base, bool value) {
    const QString key = storageKey(base);
    if (!key.isEmpty() && !m_accountId.isEmpty())
        m_preferences.setBool(key, value);
}

// Runs synchronously up to the co_await, so the stored values are published before the caller goes
// on. The generation is passed in so that the run can tell later whether it still belongs to the
// current account.
QCoro::Task<void> PrivacySettingsService::_loadSettings(quint64 generation) {
    try {
        const PrivacySettings defaults;
        // Both lambdas are used before the co_await only, while storageKey() still gives the keys
        // of the account this load began for.
        auto text = [&](const QString& base, const QString& fallback) {
            return m_preferences.readString(storageKey(base)).value_or(fallback);
        };
        auto flag = [&](const QString& base, bool fallback) {
            return m_preferences.readBool(storageKey(base)).value_or(fallback);
        };
        PrivacySettings local;
        local.lastSeenVisibility =
            _normalizePrivacyVisibility(text(kLastSeenKey, defaults.lastSeenVisibility));
        local.phoneVisibility = _normalizePrivacyVisibility(text(kPhoneKey, defaults.phoneVisibility));
        local.groupInvitePermission =
            _normalizePrivacyVisibility(text(kGroupsKey, defaults.groupInvitePermission));
        local.allowPhoneSearch = flag(kPhoneSearchKey, defaults.allowPhoneSearch);
        local.allowShortIdSearch = flag(kShortIdSearchKey, defaults.allowShortIdSearch);
        local.deviceLockEnabled = flag(kDeviceLockKey, defaults.deviceLockEnabled);
        local.twoStepEnabled = flag(kTwoStepKey, defaults.twoStepEnabled);
        local.biometricEnabled = flag(kBiometricKey, defaults.biometricEnabled);
        local.appLockEnabled = flag(kAppLockKey, defaults.appLockEnabled);
        local.autoLockTime = _normalizeAutoLockValue(text(kAutoLockKey, defaults.autoLockTime));
        local.autoDeleteAccount = _normalizeAutoDeleteValue(text(kAutoDeleteKey, defaults.autoDeleteAccount));
        setState(local);

        // From here until the answer is handled, updates note their field in m_changedDuringLoad.
        // The list is emptied at the start, so it holds changes from this wait alone.
        m_loading = true;
        m_changedDuringLoad.clear();
        const api::ApiResponse<QJsonValue> response =
            co_await whileAlive(this, m_api.get<QJsonValue>(u"/user/privacy"_s));
        // After an account change m_loading and the list belong to the newer generation, so they
        // are left untouched, and loaded() is not emitted.
        if (generation != m_generation)
            co_return;
        m_loading = false;
        const QList<Field> changed = std::exchange(m_changedDuringLoad, {});
        if (response.code() == 0 && response.data() && response.data()->isObject()) {
            // Read after the wait, so it includes changes made meanwhile. If the user picked
            // nobody for last seen and the answer says 所有人, fromJson() gives everyone and the loop
            // puts nobody back.
            const PrivacySettings current = state();
            PrivacySettings merged = PrivacySettings::fromJson(response.data()->toObject(), current);
            // What the user chose meanwhile is newer than this answer.
            for (const Field field : changed)
                merged = withField(merged, field, fieldValue(current, field));
            setState(merged);
            // The keys are built from the current account id, so this write depends on the
            // generation check above.
            _saveSettingsToPrefs(merged);
        }
        // Also emitted when the service answers with an error code or with no object; the state
        // then stays as it was. An exception skips it.
        Q_EMIT loaded();
    } catch (const std::exception& error) {
        // Cleared for the current generation only, as a newer load may have set the flag for
        // itself.
        if (generation == m_generation)
            m_loading = false;
        debugPrint(u"[PrivacySettings] Error loading: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        if (generation == m_generation)
            m_loading = false;
        debugPrint(u"[PrivacySettings] Error loading: unknown error"_s);
    }
}

// biometricEnabled and appLockEnabled are left out: the merge does not change them, and their own
// updates store them.
void PrivacySettingsService::_saveSettingsToPrefs(const PrivacySettings& s) {
    writeText(kLastSeenKey, _normalizePrivacyVisibility(s.lastSeenVisibility));
    writeText(kPhoneKey, _normalizePrivacyVisibility(s.phoneVisibility));
    writeText(kGroupsKey, _normalizePrivacyVisibility(s.groupInvitePermission));
    writeBool(kPhoneSearchKey, s.allowPhoneSearch);
    writeBool(kShortIdSearchKey, s.allowShortIdSearch);
    writeBool(kDeviceLockKey, s.deviceLockEnabled);
    writeBool(kTwoStepKey, s.twoStepEnabled);
    writeText(kAutoLockKey, s.autoLockTime);
    writeText(kAutoDeleteKey, _normalizeAutoDeleteValue(s.autoDeleteAccount));
}

// No default label here or in the three switches below, so a compiler can warn when a new Field
// lacks a case. The return after the switch serves values outside the enumerators.
QString PrivacySettingsService::baseKey(Field field) {
    switch (field) {
        case Field::lastSeen:
            return kLastSeenKey;
        case Field::phone:
            return kPhoneKey;
        case Field::groups:
            return kGroupsKey;
        case Field::phoneSearch:
            return kPhoneSearchKey;
        case Field::shortIdSearch:
            return kShortIdSearchKey;
        case Field::deviceLock:
            return kDeviceLockKey;
        case Field::twoStep:
            return kTwoStepKey;
        case Field::autoDelete:
            return kAutoDeleteKey;
    }
    return {};
}

// These are the names fromJson() reads, so a field is sent and received under the same key.
QString PrivacySettingsService::serviceKey(Field field) {
    switch (field) {
        case Field::lastSeen:
            return u"last_seen_visibility"_s;
        case Field::phone:
            return u"phone_visibility"_s;
        case Field::groups:
            return u"group_invite_permission"_s;
        case Field::phoneSearch:
            return u"allow_phone_search"_s;
        case Field::shortIdSearch:
            return u"allow_short_id_search"_s;
        case Field::deviceLock:
            return u"device_lock_enabled"_s;
        case Field::twoStep:
            return u"two_step_enabled"_s;
        case Field::autoDelete:
            return u"auto_delete_account"_s;
    }
    return {};
}

// Carries a field as a QJsonValue, text or bool, so that update, rollback and merge can treat
// fields alike. withField() is the reverse and must agree with it on each field's type.
QJsonValue PrivacySettingsService::fieldValue(const PrivacySettings& s, Field field) {
    switch (field) {
        case Field::lastSeen:
            return s.lastSeenVisibility;
        case Field::phone:
            return s.phoneVisibility;
        case Field::groups:
            return s.groupInvitePermission;
        case Field::phoneSearch:
            return s.allowPhoneSearch;
        case Field::shortIdSearch:
            return s.allowShortIdSearch;
        case Field::deviceLock:
            return s.deviceLockEnabled;
        case Field::twoStep:
            return s.twoStepEnabled;
        case Field::autoDelete:
            return s.autoDeleteAccount;
    }
    return {};
}

// Returns a changed copy. A value of the wrong type does not fail: toString() gives an empty text
// and toBool() gives false, so callers must pass text for text fields and a bool for switches.
PrivacySettings PrivacySettingsService::withField(const PrivacySettings& s, Field field,
                                                  const QJsonValue& v) {
    switch (field) {
        case Field::lastSeen:
            return s.copyWith({.lastSeenVisibility = v.toString()});
        case Field::phone:
            return s.copyWith({.phoneVisibility = v.toString()});
        case Field::groups:
            return s.copyWith({.groupInvitePermission = v.toString()});
        case Field::phoneSearch:
            return s.copyWith({.allowPhoneSearch = v.toBool()});
        case Field::shortIdSearch:
            return s.copyWith({.allowShortIdSearch = v.toBool()});
        case Field::deviceLock:
            return s.copyWith({.deviceLockEnabled = v.toBool()});
        case Field::twoStep:
            return s.copyWith({.twoStepEnabled = v.toBool()});
        case Field::autoDelete:
            return s.copyWith({.autoDeleteAccount = v.toString()});
    }
    return s;
}

// Parameters are taken by value because the coroutine can outlive the caller's temporaries, and
// references to them would dangle after the co_await. An exception from the request ends here; the
// caller gets ok false and a message.
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::_syncToServer(QString key, QJsonValue value,
                                                                        QString logPrefix) {
    PrivacyChangeOutcome outcome;
    outcome.ok = false;
    QString failure;
    try {
        // The body holds the one changed field, such as phone_visibility with 联系人; the other
        // settings are not sent.
        QJsonObject body;
        body.insert(key, value);
        const api::ApiResponse<QJsonValue> response =
            co_await whileAlive(this, m_api.put<QJsonValue>(u"/user/privacy"_s, QJsonValue(body)));
        outcome.ok = response.code() == 0;
        failure = response.message();
    } catch (const std::exception& error) {
        debugPrint(logPrefix + QString::fromUtf8(error.what()));
    } catch (...) {
        debugPrint(logPrefix + u"unknown error"_s);
    }
    // After an exception failure is still empty, so the text is built as for a reply without a
    // message.
    if (!outcome.ok)
        outcome.message = privacyFailureText(failure);
    co_return outcome;
}

// Shared path of the text fields. With Field::phone and "My Contacts" it publishes and stores
// contacts, sends 联系人, and after a failure restores what was there before.
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateText(Field field, QString value) {
    // With no account there is nothing to store for or sync with, so the call fails before it
    // touches the state.
    if (m_accountId.isEmpty())
        co_return PrivacyChangeOutcome{false, privacyFailureText({})};
    const bool autoDelete = field == Field::autoDelete;
    const QString code = autoDelete ? _normalizeAutoDeleteValue(value) : _normalizePrivacyVisibility(value);
    // Value and generation are taken before the state changes: one is what a failure restores, the
    // other tells whether restoring still makes sense.
    const QJsonValue before = fieldValue(state(), field);
    const quint64 generation = m_generation;
    // Noted so that the answer of the running load does not overwrite this choice; the contains()
    // test keeps a field from being listed twice.
    if (m_loading && !m_changedDuringLoad.contains(field))
        m_changedDuringLoad.append(field);
    setState(withField(state(), field, code));
    writeText(baseKey(field), code);
    const QString server = autoDelete ? _autoDeleteServerValue(code) : _privacyVisibilityServerValue(code);
    const PrivacyChangeOutcome outcome = co_await whileAlive(
        this, _syncToServer(serviceKey(field), server, u"[PrivacySettings] Sync error: "_s));
    // The rollback sets this one field on the state as it is now, so changes to other fields made
    // during the wait stay. After an account change it is skipped, since state and keys belong to
    // another account; the outcome still reaches the caller.
    if (!outcome.ok && generation == m_generation) {
        setState(withField(state(), field, before));
        writeText(baseKey(field), before.toString());
    }
    co_return outcome;
}

// Same steps as updateText() but without a vocabulary: the bool is published, stored and sent as
// it is. The log prefix names the field, for example allow_phone_search.
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateSwitch(Field field, bool value) {
    if (m_accountId.isEmpty())
        co_return PrivacyChangeOutcome{false, privacyFailureText({})};
    const bool before = fieldValue(state(), field).toBool();
    const quint64 generation = m_generation;
    if (m_loading && !m_changedDuringLoad.contains(field))
        m_changedDuringLoad.append(field);
    setState(withField(state(), field, value));
    writeBool(baseKey(field), value);
    const QString prefix = u"[PrivacySettings] Sync "_s + serviceKey(field) + u" error: "_s;
    const PrivacyChangeOutcome outcome =
        co_await whileAlive(this, _syncToServer(serviceKey(field), value, prefix));
    if (!outcome.ok && generation == m_generation) {
        setState(withField(state(), field, before));
        writeBool(baseKey(field), before);
    }
    co_return outcome;
}

// Not a coroutine itself: this and the six wrappers below return the task of the shared method
// directly, and a text value is moved on into its parameter.
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateLastSeenVisibility(QString value) {
    return updateText(Field::lastSeen, std::move(value));
}
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updatePhoneVisibility(QString value) {
    return updateText(Field::phone, std::move(value));
}
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateGroupInvitePermission(QString value) {
    return updateText(Field::groups, std::move(value));
}
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateAutoDeleteAccount(QString value) {
    return updateText(Field::autoDelete, std::move(value));
}
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateAllowPhoneSearch(bool value) {
    return updateSwitch(Field::phoneSearch, value);
}
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateAllowShortIdSearch(bool value) {
    return updateSwitch(Field::shortIdSearch, value);
}
QCoro::Task<PrivacyChangeOutcome> PrivacySettingsService::updateDeviceLock(bool value) {
    return updateSwitch(Field::deviceLock, value);
}

// Local only, with no request and so nothing to undo. The field is still noted during a load,
// because fromJson() reads two_step_enabled and would overwrite the choice.
QCoro::Task<void> PrivacySettingsService::updateTwoStep(bool value) {
    if (m_loading && !m_changedDuringLoad.contains(Field::twoStep))
        m_changedDuringLoad.append(Field::twoStep);
    setState(state().copyWith({.twoStepEnabled = value}));
    writeBool(kTwoStepKey, value);
    co_return;
}

// Writes the plain key directly, since writeBool() would skip the write without an account. A
// running load needs no note, as the merge leaves this member alone.
QCoro::Task<void> PrivacySettingsService::updateBiometric(bool value) {
    setState(state().copyWith({.biometricEnabled = value}));
    m_preferences.setBool(kBiometricKey, value);
    co_return;
}

// Device-wide like the biometric switch, so it takes the same direct write.
QCoro::Task<void> PrivacySettingsService::updateAppLock(bool value) {
    setState(state().copyWith({.appLockEnabled = value}));
    m_preferences.setBool(kAppLockKey, value);
    co_return;
}

// Normalized before publishing, so "5 分鐘" is held and stored as 5_minutes. The key is device-wide
// and written directly.
QCoro::Task<void> PrivacySettingsService::updateAutoLockTime(QString value) {
    const QString code = _normalizeAutoLockValue(value);
    setState(state().copyWith({.autoLockTime = code}));
    m_preferences.setString(kAutoLockKey, code);
    co_return;
}

// Client, preferences and auth service come from the same container, so the service follows the
// account of that container's auth service.
const Provider<PrivacySettingsService> privacySettingsProvider(
    QStringLiteral("privacySettingsProvider"), [](ProviderContainer& container) {
        return std::make_unique<PrivacySettingsService>(container.read(apiClientProvider),
                                                        container.read(preferencesProvider),
                                                        container.read(authServiceProvider));
    });

}  // namespace zuvaro::app

#include "moc_privacy_settings_provider.cpp"
