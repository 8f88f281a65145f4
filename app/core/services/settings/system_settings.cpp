/*
 * Turns the service's settings document into a SystemSettings value and back, and derives from it
 * the texts and links that screens show. The object and text inputs both end in the JsonReader
 * overload, which reads the members one after another and checks the reader for errors once, at
 * the end. Both written forms come from one ordered list of key and value pairs, so they hold the
 * same members. The stored texts stay as they were received; trimming and fallbacks are applied on
 * each call of a derived getter.
 */
#include "app/core/services/settings/system_settings.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Must equal the initial value of m_splashDurationMs, so that a document without the key reads the
// same as the built-in defaults.
constexpr qint64 kDefaultSplashDurationMs = 3000;

// Elements are converted through their text form, so a numeric id is kept as text. Order and
// duplicates are preserved.
QStringList textList(const QJsonArray& array) {
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        out.append(json::asText(element));
    }
    return out;
}

QJsonArray jsonList(const QStringList& list) {
    QJsonArray out;
    for (const QString& item : list) {
        out.append(item);
    }
    return out;
}

// One value in compact JSON.
QByteArray compactJson(const QJsonValue& value) {
    // QJsonDocument takes only an array or an object at the top level, so the value is wrapped in
    // an array and the brackets are cut off again: the text a is written as ["a"], 5 bytes, of
    // which the middle 3 remain.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

QString messageCryptoModeName(MessageCryptoMode mode) {
    switch (mode) {
        case MessageCryptoMode::Compatible:
            return u"compatible"_s;
        case MessageCryptoMode::Strict:
            return u"strict"_s;
        // Plain shares the final return with any value outside the enumerators, so a name is
        // returned in every case.
        case MessageCryptoMode::Plain:
            break;
    }
    return u"plain"_s;
}

// The whole text has to match after trimming: " Strict " gives Strict, "strict mode" gives Plain.
MessageCryptoMode messageCryptoModeFromRaw(QStringView raw) {
    const QString mode = raw.trimmed().toString().toLower();
    if (mode == u"compatible") {
        return MessageCryptoMode::Compatible;
    }
    if (mode == u"strict") {
        return MessageCryptoMode::Strict;
    }
    return MessageCryptoMode::Plain;
}

MessageCryptoMode messageCryptoModeFromRaw(const QJsonValue& raw) {
    // Absent and null are settled here, so the result does not depend on the text form asText
    // would give them.
    if (raw.isUndefined() || raw.isNull()) {
        return MessageCryptoMode::Plain;
    }
    return messageCryptoModeFromRaw(QStringView(json::asText(raw)));
}

QString defaultAppDisplayName() {
    return u"Zuvaro"_s;
}

std::optional<SystemSettings> SystemSettings::fromJson(json::JsonReader reader, QString* error) {
    // A reference into `reader`, which is a by-value parameter and so outlives the lambdas below
    // that use it.
    const QJsonObject& document = reader.json();
    // For switches that are off by default: the text "true" or the number 1 leaves them off.
    const auto isTrue = [&](QStringView key) {
        const QJsonValue value = document.value(key);
        return value.isBool() && value.toBool();
    };
    // For switches that are on by default: an absent key, null, 0 or the text "false" leaves them
    // on. A new switch has to use the helper that agrees with its initial value in the class.
    const auto isNotFalse = [&](QStringView key) {
        const QJsonValue value = document.value(key);
        return !(value.isBool() && !value.toBool());
    };
    const auto list = [&](QStringView key) { return textList(reader.array(key)); };

    SystemSettings s;
    s.m_appVersionIos = reader.text(u"app_version_ios");
    s.m_appVersionAndroid = reader.text(u"app_version_android");
    s.m_systemName = reader.text(u"system_name");
    s.m_systemVersion = reader.text(u"system_version");
    s.m_registerBaseUrl = reader.text(u"register_base_url");
    s.m_supportOnlineUrl = reader.text(u"support_online_url");
    s.m_supportQq = reader.text(u"support_qq");
    s.m_appForceUpdate = isTrue(u"app_force_update");
    s.m_forceKeepAliveEnabled = isTrue(u"force_keep_alive_enabled");
    s.m_appUpdateUrl = reader.text(u"app_update_url");
    s.m_appUpdateMessage = reader.text(u"app_update_message");
    s.m_splashEnabled = isTrue(u"splash_enabled");
    s.m_splashImageUrl = reader.text(u"splash_image_url");
    // Lenient on purpose: a numeric text is taken, a fraction or anything else falls back.
    bool parsed = false;
    // " 1500 " gives 1500, while "2.5" and an empty text fail to parse and give 3000. An integer
    // is taken as it is, without a range check.
    const qint64 splash = reader.text(u"splash_duration_ms").trimmed().toLongLong(&parsed, 10);
    s.m_splashDurationMs = parsed ? splash : kDefaultSplashDurationMs;
    s.m_allowRegister = isNotFalse(u"allow_register");
    s.m_requireInviteCode = isTrue(u"require_invite_code");
    s.m_requirePhoneBind = isTrue(u"require_phone_bind");
    s.m_smsBindReady = isTrue(u"sms_bind_ready");
    s.m_enableMomentPost = isNotFalse(u"enable_moment_post");
    s.m_momentPostReviewEnabled = isTrue(u"moment_post_review_enabled");
    s.m_newUserFollowOfficial = isTrue(u"new_user_follow_official");
    s.m_newUserJoinGroup = isTrue(u"new_user_join_group");
    s.m_newUserJoinChannel = isTrue(u"new_user_join_channel");
    s.m_groupInviteRequireFriend = isTrue(u"group_invite_require_friend");
    s.m_customPortalEnabled = isTrue(u"custom_portal_enabled");
    s.m_customPortalTitle = reader.text(u"custom_portal_title");
    s.m_customPortalUrl = reader.text(u"custom_portal_url");
    s.m_customPortalIconUrl = reader.text(u"custom_portal_icon_url");
    s.m_burnAfterReadEnabled = isNotFalse(u"burn_after_read_enabled");
    // The view points into a temporary string that lives until the end of this statement, and the
    // mode is fully parsed by then.
    s.m_messageCryptoMode = messageCryptoModeFromRaw(QStringView(reader.text(u"message_crypto_mode")));
    s.m_officialUsers = list(u"official_users");
    s.m_officialGroups = list(u"official_groups");
    s.m_officialChannels = list(u"official_channels");
    // Strict: a text or a fraction here rejects the document.
    s.m_groupMaxMembers = reader.integer(u"group_max_members", s.m_groupMaxMembers);
    // The member's initial value is passed as the fallback, so these limits have their defaults in
    // the class alone.
    s.m_channelMaxMembers = reader.integer(u"channel_max_members", s.m_channelMaxMembers);
    s.m_maxImageSize = reader.integer(u"max_image_size", s.m_maxImageSize);
    s.m_maxVideoSize = reader.integer(u"max_video_size", s.m_maxVideoSize);
    s.m_maxFileSize = reader.integer(u"max_file_size", s.m_maxFileSize);
    s.m_maxVoiceSize = reader.integer(u"max_voice_size", s.m_maxVoiceSize);
    s.m_revokeMessageMinutes = reader.integer(u"revoke_message_minutes", s.m_revokeMessageMinutes);

    // The one check for the list and integer reads above, which carry on after a failure. `s` may
    // hold a mix of read and default values by then, so it is dropped as a whole.
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    // Removes whatever the caller's string held before, so that success leaves it empty.
    if (error) {
        error->clear();
    }
    return s;
}

std::optional<SystemSettings> SystemSettings::fromJson(const QJsonObject& document, QString* error) {
    return fromJson(json::JsonReader(document), error);
}

std::optional<SystemSettings> SystemSettings::fromJsonText(const QByteArray& text, QString* error) {
    std::optional<json::JsonReader> reader = json::JsonReader::parse(text, error);
    // No reason is written here because parse was already given `error`.
    if (!reader) {
        return std::nullopt;
    }
    return fromJson(std::move(*reader), error);
}

namespace {

using Members = QList<QPair<QString, QJsonValue>>;

// The stored form in the document's own key order.
Members members(const SystemSettings& s) {
    // Both toJson and toJsonText read this list. A new member needs a row here and a read in
    // fromJson, or it is lost when the settings are stored and read back. The crypto mode is
    // written by name, which messageCryptoModeFromRaw accepts again.
    return {
        {u"app_version_ios"_s, s.appVersionIos()},
        {u"app_version_android"_s, s.appVersionAndroid()},
        {u"system_name"_s, s.systemName()},
        {u"system_version"_s, s.systemVersion()},
        {u"register_base_url"_s, s.registerBaseUrl()},
        {u"support_online_url"_s, s.supportOnlineUrl()},
        {u"support_qq"_s, s.supportQq()},
        {u"app_force_update"_s, s.appForceUpdate()},
        {u"force_keep_alive_enabled"_s, s.forceKeepAliveEnabled()},
        {u"app_update_url"_s, s.appUpdateUrl()},
        {u"app_update_message"_s, s.appUpdateMessage()},
        {u"splash_enabled"_s, s.splashEnabled()},
        {u"splash_image_url"_s, s.splashImageUrl()},
        {u"splash_duration_ms"_s, s.splashDurationMs()},
        {u"allow_register"_s, s.allowRegister()},
        {u"require_invite_code"_s, s.requireInviteCode()},
        {u"require_phone_bind"_s, s.requirePhoneBind()},
        {u"sms_bind_ready"_s, s.smsBindReady()},
        {u"enable_moment_post"_s, s.enableMomentPost()},
        {u"moment_post_review_enabled"_s, s.momentPostReviewEnabled()},
        {u"new_user_follow_official"_s, s.newUserFollowOfficial()},
        {u"new_user_join_group"_s, s.newUserJoinGroup()},
        {u"new_user_join_channel"_s, s.newUserJoinChannel()},
        {u"group_invite_require_friend"_s, s.groupInviteRequireFriend()},
        {u"custom_portal_enabled"_s, s.customPortalEnabled()},
        {u"custom_portal_title"_s, s.customPortalTitle()},
        {u"custom_portal_url"_s, s.customPortalUrl()},
        {u"custom_portal_icon_url"_s, s.customPortalIconUrl()},
        {u"burn_after_read_enabled"_s, s.burnAfterReadEnabled()},
        {u"message_crypto_mode"_s, messageCryptoModeName(s.messageCryptoMode())},
        {u"official_users"_s, jsonList(s.officialUsers())},
        {u"official_groups"_s, jsonList(s.officialGroups())},
        {u"official_channels"_s, jsonList(s.officialChannels())},
        {u"group_max_members"_s, s.groupMaxMembers()},
        {u"channel_max_members"_s, s.channelMaxMembers()},
        {u"max_image_size"_s, s.maxImageSize()},
        {u"max_video_size"_s, s.maxVideoSize()},
        {u"max_file_size"_s, s.maxFileSize()},
        {u"max_voice_size"_s, s.maxVoiceSize()},
        {u"revoke_message_minutes"_s, s.revokeMessageMinutes()},
    };
}

}  // namespace

QJsonObject SystemSettings::toJson() const {
    QJsonObject out;
    for (const auto& [key, value] : members(*this)) {
        out.insert(key, value);
    }
    return out;
}

// Joins the pairs by hand because a QJsonObject would sort them. The comma is written before each
// pair except the first, so none trails at the end.
QByteArray SystemSettings::toJsonText() const {
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : members(*this)) {
        if (!first) {
            out += ',';
        }
        first = false;
        // The key passes through the same encoder as the value, which supplies its quotes and
        // escapes.
        out += compactJson(key) + ':' + compactJson(value);
    }
    out += '}';
    return out;
}

QString SystemSettings::displayName() const {
    // A name made only of blanks counts as missing.
    const QString name = m_systemName.trimmed();
    return name.isEmpty() ? defaultAppDisplayName() : name;
}

QString SystemSettings::portalTitle() const {
    // The language is looked up on each call, so the fallback title follows a change of language
    // the next time it is asked for.
    return portalTitle(AppLocalizations::currentLanguage());
}

QString SystemSettings::portalTitle(AppLanguage language) const {
    // A configured title is shown unchanged in each language; only the fallback is translated.
    const QString title = m_customPortalTitle.trimmed();
    if (!title.isEmpty()) {
        return title;
    }
    return pickText(language, u"Website"_s, u"网站"_s, u"網站"_s);
}

QString SystemSettings::portalUrl() const {
    return m_customPortalUrl.trimmed();
}

bool SystemSettings::hasCustomPortal() const {
    // The switch alone is not enough: with an address made of blanks, portalUrl() is empty and the
    // portal counts as absent.
    return m_customPortalEnabled && !portalUrl().isEmpty();
}

std::optional<QString> SystemSettings::portalIconUrl() const {
    // Supplies the REST configuration's rule; the other overload does the work and can be called
    // with a different rule.
    return portalIconUrl([](const QString& reference) { return api::ApiConfig::getMediaUrl(reference); });
}

std::optional<QString> SystemSettings::portalIconUrl(const MediaUrlResolver& toMediaUrl) const {
    const QString icon = m_customPortalIconUrl.trimmed();
    // Returning here keeps an empty reference from reaching the resolver. The resolver itself must
    // hold a function, since calling an empty std::function throws.
    if (icon.isEmpty()) {
        return std::nullopt;
    }
    return toMediaUrl(icon);
}

QString SystemSettings::buildInviteLink(const QString& inviteCode) const {
    // Matches the whole run of slashes at the end, and is static so that it is built once. With
    // the base "host/app//" and the code "a b" the result is "host/app/invite/a%20b".
    static const QRegularExpression trailingSlashes(u"/+$"_s);
    QString base = m_registerBaseUrl.trimmed();
    base.remove(trailingSlashes);
    // Tested after the slashes are removed, so a base of "/" also counts as not configured.
    if (base.isEmpty()) {
        return QString();
    }
    // encodeURIComponent's safe set: letters, digits and - _ . ! ~ * ' ( ).
    const QByteArray code = QUrl::toPercentEncoding(inviteCode, QByteArrayLiteral("!*'()"));
    // Percent-encoded text is plain ASCII, so reading it as Latin-1 loses nothing.
    return base + u"/invite/"_s + QString::fromLatin1(code);
}

QString SystemSettings::qqSupportNumber() const {
    return m_supportQq.trimmed();
}

QString SystemSettings::onlineSupportUrl() const {
    return m_supportOnlineUrl.trimmed();
}

const SystemSettings& builtInSystemSettings() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const SystemSettings defaults;
    return defaults;
}

QDebug operator<<(QDebug debug, const SystemSettings& settings) {
    // Restores the stream's spacing and quoting on return; otherwise nospace and noquote would
    // carry over to what the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "SystemSettings(" << QString::fromUtf8(settings.toJsonText()) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, MessageCryptoMode mode) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "MessageCryptoMode(" << messageCryptoModeName(mode) << ')';
    return debug;
}

}  // namespace zuvaro::app
