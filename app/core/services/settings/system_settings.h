#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
}

namespace zuvaro::app {

enum class AppLanguage;

// The service's policy for end-to-end encryption of outgoing messages. Stored and sent by
// name; compared by value only.
enum class MessageCryptoMode { Plain, Compatible, Strict };

// "plain", "compatible", "strict".
QString messageCryptoModeName(MessageCryptoMode mode);
// Any value (absent or null as ""), trimmed and lower-cased: "compatible" and "strict" pick
// those modes, everything else is plain.
MessageCryptoMode messageCryptoModeFromRaw(const QJsonValue& raw);
MessageCryptoMode messageCryptoModeFromRaw(QStringView raw);

// The application's own name, shown when the service names none; the same in every language.
QString defaultAppDisplayName();

// Turns a media reference from the service into an absolute address (the REST configuration's
// media rule).
using MediaUrlResolver = std::function<QString(const QString& reference)>;

// The settings document the service publishes under "/app/settings": feature switches, limits,
// texts and links. Immutable; built with no arguments it holds the built-in defaults.
class SystemSettings {
public:
    SystemSettings() = default;

    // Reads the document. Texts take any value's text form; a truth value is on (or, for those
    // on by default, off) only for exactly that boolean; "splash_duration_ms" is the decimal
    // integer in its text form, else 3000. A list member that is not a list, or another
    // integer member that is not a JSON integer, rejects the whole document (nothing, with the
    // reason in `error`). Read from text (JsonReader::parse) so that 3.0 counts as a real.
    static std::optional<SystemSettings> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<SystemSettings> fromJson(const QJsonObject& document, QString* error = nullptr);
    static std::optional<SystemSettings> fromJsonText(const QByteArray& text, QString* error = nullptr);

    // The stored form: the 40 keys, lists as lists of texts, the crypto mode by name. A
    // QJsonObject orders its keys by name; toJsonText keeps the document's own order.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // The document's members, named after their keys.
    const QString& appVersionIos() const { return m_appVersionIos; }
    const QString& appVersionAndroid() const { return m_appVersionAndroid; }
    const QString& systemName() const { return m_systemName; }
    const QString& systemVersion() const { return m_systemVersion; }
    const QString& registerBaseUrl() const { return m_registerBaseUrl; }
    const QString& supportOnlineUrl() const { return m_supportOnlineUrl; }
    const QString& supportQq() const { return m_supportQq; }
    bool appForceUpdate() const { return m_appForceUpdate; }
    bool forceKeepAliveEnabled() const { return m_forceKeepAliveEnabled; }
    const QString& appUpdateUrl() const { return m_appUpdateUrl; }
    const QString& appUpdateMessage() const { return m_appUpdateMessage; }
    bool splashEnabled() const { return m_splashEnabled; }
    const QString& splashImageUrl() const { return m_splashImageUrl; }
    qint64 splashDurationMs() const { return m_splashDurationMs; }
    bool allowRegister() const { return m_allowRegister; }
    bool requireInviteCode() const { return m_requireInviteCode; }
    bool requirePhoneBind() const { return m_requirePhoneBind; }
    bool smsBindReady() const { return m_smsBindReady; }
    bool enableMomentPost() const { return m_enableMomentPost; }
    bool momentPostReviewEnabled() const { return m_momentPostReviewEnabled; }
    bool newUserFollowOfficial() const { return m_newUserFollowOfficial; }
    bool newUserJoinGroup() const { return m_newUserJoinGroup; }
    bool newUserJoinChannel() const { return m_newUserJoinChannel; }
    bool groupInviteRequireFriend() const { return m_groupInviteRequireFriend; }
    bool customPortalEnabled() const { return m_customPortalEnabled; }
    const QString& customPortalTitle() const { return m_customPortalTitle; }
    const QString& customPortalUrl() const { return m_customPortalUrl; }
    const QString& customPortalIconUrl() const { return m_customPortalIconUrl; }
    bool burnAfterReadEnabled() const { return m_burnAfterReadEnabled; }
    MessageCryptoMode messageCryptoMode() const { return m_messageCryptoMode; }
    const QStringList& officialUsers() const { return m_officialUsers; }
    const QStringList& officialGroups() const { return m_officialGroups; }
    const QStringList& officialChannels() const { return m_officialChannels; }
    qint64 groupMaxMembers() const { return m_groupMaxMembers; }
    qint64 channelMaxMembers() const { return m_channelMaxMembers; }
    // In MiB (1,048,576 bytes).
    qint64 maxImageSize() const { return m_maxImageSize; }
    qint64 maxVideoSize() const { return m_maxVideoSize; }
    qint64 maxFileSize() const { return m_maxFileSize; }
    qint64 maxVoiceSize() const { return m_maxVoiceSize; }
    qint64 revokeMessageMinutes() const { return m_revokeMessageMinutes; }

    // What screens show; every text is trimmed first.
    // "system_name", else defaultAppDisplayName(); never empty.
    QString displayName() const;
    // "custom_portal_title", else "Website" in the current interface language.
    QString portalTitle() const;
    QString portalTitle(AppLanguage language) const;
    QString portalUrl() const;
    // Enabled and with an address.
    bool hasCustomPortal() const;
    // "custom_portal_icon_url" made absolute by the media rule of the REST configuration, or
    // nothing when empty.
    std::optional<QString> portalIconUrl() const;
    std::optional<QString> portalIconUrl(const MediaUrlResolver& toMediaUrl) const;
    // "<register_base_url without trailing slashes>/invite/<code as a URI component>", or ""
    // when no base is configured.
    QString buildInviteLink(const QString& inviteCode) const;
    QString qqSupportNumber() const;
    QString onlineSupportUrl() const;

    friend bool operator==(const SystemSettings&, const SystemSettings&) = default;

private:
    QString m_appVersionIos;
    QString m_appVersionAndroid;
    QString m_systemName;
    QString m_systemVersion;
    QString m_registerBaseUrl;
    QString m_supportOnlineUrl;
    QString m_supportQq;
    bool m_appForceUpdate = false;
    bool m_forceKeepAliveEnabled = false;
    QString m_appUpdateUrl;
    QString m_appUpdateMessage;
    bool m_splashEnabled = false;
    QString m_splashImageUrl;
    qint64 m_splashDurationMs = 3000;
    bool m_allowRegister = true;
    bool m_requireInviteCode = false;
    bool m_requirePhoneBind = false;
    bool m_smsBindReady = false;
    bool m_enableMomentPost = true;
    bool m_momentPostReviewEnabled = false;
    bool m_newUserFollowOfficial = false;
    bool m_newUserJoinGroup = false;
    bool m_newUserJoinChannel = false;
    bool m_groupInviteRequireFriend = false;
    bool m_customPortalEnabled = false;
    QString m_customPortalTitle;
    QString m_customPortalUrl;
    QString m_customPortalIconUrl;
    bool m_burnAfterReadEnabled = true;
    MessageCryptoMode m_messageCryptoMode = MessageCryptoMode::Plain;
    QStringList m_officialUsers;
    QStringList m_officialGroups;
    QStringList m_officialChannels;
    qint64 m_groupMaxMembers = 200000;
    qint64 m_channelMaxMembers = 0;
    qint64 m_maxImageSize = 10;
    qint64 m_maxVideoSize = 100;
    qint64 m_maxFileSize = 100;
    qint64 m_maxVoiceSize = 20;
    qint64 m_revokeMessageMinutes = 2;
};

// The built-in defaults, one shared record equal to SystemSettings().
const SystemSettings& builtInSystemSettings();

QDebug operator<<(QDebug debug, const SystemSettings& settings);
QDebug operator<<(QDebug debug, MessageCryptoMode mode);

}  // namespace zuvaro::app
