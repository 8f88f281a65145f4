#pragma once

#include "app/features/call/services/call_models.h"
#include "framework/diagnostics.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_call_routes.h"
#include "tests/support/fake_rtc.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace zuvaro {
class ProviderContainer;
}
namespace zuvaro::app {
class CallService;
}
namespace zuvaro::rtc {
class RtcFactory;
}

// Ann signed in over the double (real HTTP and WebSocket, the virtual clock) with the app's
// call controller on the fake media layer; Bo and Cy call her through the double. The
// controller's callbacks and every diagnostic line are recorded.
class CallWorld {
public:
    static constexpr qint64 kAnn = 30001;
    static constexpr qint64 kBo = 30002;
    static constexpr qint64 kCy = 30003;

    CallWorld();
    ~CallWorld();

    bool start();

    // Set before start(): the controller's media factory in place of the fake one over `rtc`
    // (the real page implementation, for the tests that run Chromium).
    std::function<std::unique_ptr<zuvaro::rtc::RtcFactory>()> mediaFactory;

    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::app::CallService& calls() { return *m_calls; }
    zuvaro::testing::FakeService& service() { return env.service; }
    zuvaro::testing::CallState& serviceCalls() {
        return env.service.familyState<zuvaro::testing::CallState>();
    }

    // Requests to "/api/v1" + `path`.
    QList<zuvaro::testing::RecordedRequest> requests(const QString& path,
                                                     const QByteArray& method = {}) const;
    // The bodies of the POSTs to "/api/v1" + `path`.
    QList<QJsonObject> bodies(const QString& path) const;

    // `callerId` calls Ann on the double; true once it rings here.
    bool ring(qint64 callerId = kBo, const QString& callType = QStringLiteral("voice"));
    // Ann's outgoing call to Bo, created on the double and entered as placing does.
    bool placeOutgoing(const QString& callType = QStringLiteral("voice"));
    // A call from Bo, answered and connected on the answering side; its heartbeat went out.
    bool connectCall();
    // A call from `callerId` answered over the double (POST "/call/accept") and entered as
    // answering does: connecting.
    bool answer(const QString& callType = QStringLiteral("voice"), qint64 callerId = kBo);
    // The double's calls use `provider` ("agora" or "livekit") in its configuration and its
    // replies.
    void useProvider(const QString& provider);
    // The controller's loadConfig, run to its end.
    bool loadConfig();
    // Lets a fake room enter with the token of a create or accept reply, as the identity the
    // reply names, in its room.
    void grantRoom(const QJsonObject& reply);
    // Pushes a frame the controller only logs and waits for that line: the frames before it
    // have been handled.
    bool barrier();
    // Moves the virtual clock by `span`, letting the requests it starts reach the double.
    void advance(std::chrono::milliseconds span);
    // Waits until `done`, in real time with the clock standing.
    bool settle(const std::function<bool()>& done);

    std::optional<qint64> heldCallId() const;

    ApiEnvironment env;
    zuvaro::DiagnosticCapture log;
    // The media sessions of every client of the world; the controller's come from its factory.
    zuvaro::testing::FakeRtcHub rtc;
    // The data of the last create or accept reply.
    QJsonObject lastReply;
    QList<zuvaro::app::CallInfo> rung;
    int connected = 0;
    QStringList ended;

private:
    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    zuvaro::app::CallService* m_calls = nullptr;
};
