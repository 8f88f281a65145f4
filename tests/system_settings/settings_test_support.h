#pragma once

#include "app/core/services/settings/system_settings_service.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <memory>

// The source of a published value as a column of the tables.
Q_DECLARE_METATYPE(zuvaro::app::SystemSettingsService::Source)

namespace zuvaro::testing {

// What the tests of the settings ask the double for.
inline const QString kSystemSettingsPath = QStringLiteral("/api/v1/app/settings");
inline const QString kOfficialContactsSyncPath =
    QStringLiteral("/api/v1/user-settings/sync-official-contacts");
class FakeService;

// The double's settings family (tests/support/fake_settings_routes.cpp).
QJsonObject defaultSettingsDocument();
QJsonObject settingsDocument(const FakeService& service);
void setSettingsDocument(FakeService& service, const QJsonObject& document);
void registerSettingsRoutes(FakeService& service);
}  // namespace zuvaro::testing

// The settings' REST calls over a plain network client, reading the envelope as the REST
// client does: a transport failure or a non-2xx status is code -1 (or the envelope's code).
class HttpSettingsApi : public zuvaro::app::SystemSettingsApi {
public:
    explicit HttpSettingsApi(QUrl apiBase);

    QCoro::Task<zuvaro::app::SettingsApiReply> get(const QString& path) override;
    QCoro::Task<zuvaro::app::SettingsApiReply> post(const QString& path) override;

    void setToken(const QString& token) { m_token = token; }
    // Calls made so far; counted when the call starts.
    int getCalls() const { return m_getCalls; }
    int postCalls() const { return m_postCalls; }

private:
    QCoro::Task<zuvaro::app::SettingsApiReply> send(const QByteArray& method, const QString& path);

    QUrl m_apiBase;
    QString m_token;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_getCalls = 0;
    int m_postCalls = 0;
};

// Records every mode the settings save; can be made to fail like a broken preferences store.
class RecordingKeepAliveStore : public zuvaro::app::KeepAliveModeStore {
public:
    QCoro::Task<void> saveKeepAliveMode(bool enhanced) override;

    QList<bool> saved;  // true: enhanced
    bool fail = false;
};
