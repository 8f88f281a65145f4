#pragma once
// A signed-in client over the double for the profiles' media list, viewers and message search:
// Ann (signed in) and Bo, their group "Harbour" and a channel "Tides", both with Ann as a
// member, and helpers to seed messages and to run the virtual clock.

#include "app/core/i18n/app_localizations.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_service.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace profile_media_test {

inline constexpr qint64 kAnn = 42001;
inline constexpr qint64 kBo = 42002;

class MediaWorld {
public:
    MediaWorld();
    ~MediaWorld();

    bool start();

    zuvaro::testing::FakeService& service() { return env->service; }
    zuvaro::ProviderContainer& container() { return *m_container; }
    QWidget* window() { return m_window.get(); }

    qint64 groupId() const { return m_group; }
    qint64 channelId() const { return m_channel; }

    // A message in a chat, sent by Bo (or by a sender without a name) at `createdAt` (UTC).
    qint64 addMessage(qint64 chatId, int type, const QJsonObject& content, const QString& createdAt = {},
                      bool withSenderName = true);
    // `count` messages of a gallery kind, numbered from the newest.
    void addMany(qint64 chatId, const QString& kind, int count);

    QList<zuvaro::testing::RecordedRequest> requests(const QString& path, const QByteArray& method = {}) {
        return service().requestsTo(QStringLiteral("/api/v1") + path, method);
    }
    bool settle(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return env->advanceUntil(done, limit, std::chrono::milliseconds(20));
    }
    // The text of the plain bar on the window's page area, or empty.
    QString barText(QWidget* context) const;
    std::chrono::milliseconds barDuration(QWidget* context) const;
    // The address of a media file of the double.
    QString mediaAddress(const QString& path) const;

    std::unique_ptr<ApiEnvironment> env;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    qint64 m_group = 0;
    qint64 m_channel = 0;
};

}  // namespace profile_media_test
