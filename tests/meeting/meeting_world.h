#pragma once

#include "app/core/services/meeting/meeting_models.h"
#include "framework/diagnostics.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_rtc.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace zuvaro {
class ProviderContainer;
}
namespace zuvaro::app {
class MeetingPageController;
class MeetingService;
class MeetingSessionService;
}  // namespace zuvaro::app
namespace zuvaro::rtc {
class RtcFactory;
}

// Ann signed in over the double (real HTTP and WebSocket, the virtual clock) with the media
// layer's fake implementation; Bo, Cy and Dee act on the double through a client of their own,
// and Bo can also sign in on a second installation (startBo) whose pages share the media hub.
// All four are members of one group chat. Every diagnostic line is recorded, and so is every
// message each controller opened here shows.
class MeetingWorld {
public:
    static constexpr qint64 kAnn = 47001;
    static constexpr qint64 kBo = 47002;
    static constexpr qint64 kCy = 47003;
    static constexpr qint64 kDee = 47004;
    static constexpr qint64 kChat = 4701;

    MeetingWorld();
    ~MeetingWorld();

    // Set before start(): the media factory in place of the fake one over `rtc`.
    std::function<std::unique_ptr<zuvaro::rtc::RtcFactory>()> mediaFactory;
    // Set before start(): whether Ann signs in at all.
    bool signInAnn = true;

    bool start();

    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::app::MeetingSessionService& session();

    // A meeting of the chat created on the double by `host` ("voice" or "video"), with
    // `invitees` invited; its id.
    QString createMeeting(qint64 host, const QString& type = QStringLiteral("video"),
                          const QList<qint64>& invitees = {});
    // The meeting answers for the "agora" channel form (app id and the user's uid) or the
    // "livekit" room form.
    void useProvider(const QString& meetingId, const QString& provider);
    // Requests of another user on the double, answered before they return.
    zuvaro::api::ApiResponse<zuvaro::app::MeetingJoinResult> joinAs(qint64 user, const QString& meetingId);
    zuvaro::api::ApiResponse<QJsonObject> leaveAs(qint64 user, const QString& meetingId);
    zuvaro::api::ApiResponse<QJsonObject> kickAs(qint64 host, const QString& meetingId, qint64 target);
    zuvaro::api::ApiResponse<QJsonObject> muteAs(qint64 host, const QString& meetingId, qint64 target,
                                                 std::optional<bool> audio, std::optional<bool> video);
    zuvaro::api::ApiResponse<QJsonObject> reviewAs(qint64 host, const QString& meetingId, qint64 target,
                                                   bool approve, const QString& reason = {});
    zuvaro::api::ApiResponse<QJsonObject> transferAs(qint64 host, const QString& meetingId, qint64 target);

    // A controller of Ann's page of `meetingId`, started; `closeable` answers its close
    // requests. Its messages go to `messages`, its close requests to `closeRequests`.
    std::unique_ptr<zuvaro::app::MeetingPageController> open(const QString& meetingId,
                                                             std::optional<QString> chatId = std::nullopt,
                                                             std::optional<QString> name = std::nullopt);
    // Bo signed in on an installation of his own, over the same double and media hub.
    bool startBo();
    zuvaro::ProviderContainer& boContainer() { return *m_boContainer; }
    // A controller of Bo's page of `meetingId`, started; its messages go to `boMessages`.
    std::unique_ptr<zuvaro::app::MeetingPageController> openAsBo(const QString& meetingId);
    // Open and wait until the first load has ended.
    std::unique_ptr<zuvaro::app::MeetingPageController> openLoaded(const QString& meetingId);

    // Requests to "/api/v1" + `path`.
    QList<zuvaro::testing::RecordedRequest> requests(const QString& path,
                                                     const QByteArray& method = {}) const;
    QList<QJsonObject> bodies(const QString& path) const;
    // Moves the virtual clock by `span`, letting the requests it starts reach the double.
    void advance(std::chrono::milliseconds span);
    // Waits until `done`, in real time with the clock standing.
    bool settle(const std::function<bool()>& done);
    // Waits until `page` has joined its media, running what is due on the clock between looks.
    bool settleJoined(const zuvaro::app::MeetingPageController& page);
    // A frame of `type` and `payload` to Ann; with `underData` under "data".
    void push(const QString& type, const QJsonObject& payload, bool underData = false);
    // Pushes a frame nothing of the page handles and waits until Ann's realtime connection
    // delivered it: the frames before it have been handled.
    bool barrier();

    ApiEnvironment env;
    zuvaro::DiagnosticCapture log;
    zuvaro::testing::FakeRtcHub rtc;
    QStringList messages;
    QStringList boMessages;
    // Every media token the double handed out, in order.
    QStringList tokens;
    int closeRequests = 0;
    // What the close handler answers.
    bool closeable = true;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    std::unique_ptr<zuvaro::app::MeetingService> m_others;
    std::unique_ptr<zuvaro::ProviderContainer> m_boContainer;
    int m_barriers = 0;
};
