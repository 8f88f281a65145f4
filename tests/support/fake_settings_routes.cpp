// The settings family of the double:
//   GET  /api/v1/app/settings                          data = settingsDocument(service), no token needed
//   POST /api/v1/user-settings/sync-official-contacts  requireAuth; data {"added": n}, n being the ids
//        of the document's "official_users" this user had not been given yet
#include "tests/support/fake_routes.h"

#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QVariant>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Kept on the service object itself, so that each double has its own.
constexpr char kDocumentProperty[] = "zuvaro_fake_settings_document";
constexpr char kSyncedProperty[] = "zuvaro_fake_official_synced";

}  // namespace

// What a freshly installed service publishes: every key at its usual value.
QJsonObject defaultSettingsDocument() {
    return QJsonObject{
        {u"app_version_ios"_s, u""_s},
        {u"app_version_android"_s, u""_s},
        {u"system_name"_s, u""_s},
        {u"system_version"_s, u""_s},
        {u"register_base_url"_s, u""_s},
        {u"support_online_url"_s, u""_s},
        {u"support_qq"_s, u""_s},
        {u"app_force_update"_s, false},
        {u"force_keep_alive_enabled"_s, false},
        {u"app_update_url"_s, u""_s},
        {u"app_update_message"_s, u""_s},
        {u"splash_enabled"_s, false},
        {u"splash_image_url"_s, u""_s},
        {u"splash_duration_ms"_s, 3000},
        {u"allow_register"_s, true},
        {u"require_invite_code"_s, false},
        {u"require_phone_bind"_s, false},
        {u"sms_bind_ready"_s, false},
        {u"enable_moment_post"_s, true},
        {u"moment_post_review_enabled"_s, false},
        {u"new_user_follow_official"_s, false},
        {u"new_user_join_group"_s, false},
        {u"new_user_join_channel"_s, false},
        {u"group_invite_require_friend"_s, false},
        {u"custom_portal_enabled"_s, false},
        {u"custom_portal_title"_s, u""_s},
        {u"custom_portal_url"_s, u""_s},
        {u"custom_portal_icon_url"_s, u""_s},
        {u"burn_after_read_enabled"_s, true},
        {u"message_crypto_mode"_s, u"plain"_s},
        {u"official_users"_s, QJsonArray{}},
        {u"official_groups"_s, QJsonArray{}},
        {u"official_channels"_s, QJsonArray{}},
        {u"group_max_members"_s, 200000},
        {u"channel_max_members"_s, 0},
        {u"max_image_size"_s, 10},
        {u"max_video_size"_s, 100},
        {u"max_file_size"_s, 100},
        {u"max_voice_size"_s, 20},
        {u"revoke_message_minutes"_s, 2},
    };
}

QJsonObject settingsDocument(const FakeService& service) {
    const QVariant stored = service.property(kDocumentProperty);
    return stored.isValid() ? stored.toJsonObject() : defaultSettingsDocument();
}

// Replaces the document whole; a test that needs exact number text scripts a raw reply.
void setSettingsDocument(FakeService& service, const QJsonObject& document) {
    service.setProperty(kDocumentProperty, QVariant(document));
}

void registerSettingsRoutes(FakeService& service) {
    service.registerRoute("GET", u"/api/v1/app/settings"_s, [&service](const FakeRequest&) {
        return FakeReply::ok(settingsDocument(service));
    });
    service.registerRoute(
        "POST", u"/api/v1/user-settings/sync-official-contacts"_s,
        requireAuth([&service](const FakeRequest& request) {
            const QString user = QString::number(*request.userId);
            QVariantMap synced = service.property(kSyncedProperty).toMap();
            QStringList given = synced.value(user).toStringList();
            qint64 added = 0;
            for (const QJsonValue& id : settingsDocument(service).value(u"official_users"_s).toArray()) {
                const QString text = id.toVariant().toString();
                if (!text.isEmpty() && !given.contains(text)) {
                    given.append(text);
                    ++added;
                }
            }
            synced.insert(user, given);
            service.setProperty(kSyncedProperty, synced);
            return FakeReply::ok(QJsonObject{{u"added"_s, added}});
        }));
}

}  // namespace zuvaro::testing
